#pragma once

#include <future>
#include <optional>
#include <utility>

#include "vorn/thread/thread_name.h"

// A value worked out on a named thread of its own while the program goes on starting, and taken
// on the GUI thread when it is needed: the same value at every Take. The thread never outlives
// its owner: a program that ends early waits for it.
template <typename Value>
class BackgroundResult {
public:
    // A value known at once: no thread.
    explicit BackgroundResult(Value ready) : value_(std::move(ready)) {}

    template <typename Work>
    BackgroundResult(const char* threadName, Work work)
        : working_(std::async(std::launch::async, [threadName, work = std::move(work)] {
              Vorn::SetCurrentThreadName(threadName);
              return work();
          })) {}

    ~BackgroundResult() {
        if (working_.valid()) {
            working_.wait();
        }
    }
    BackgroundResult(const BackgroundResult&) = delete;
    BackgroundResult& operator=(const BackgroundResult&) = delete;

    // Waits until the value is there.
    const Value& Take() {
        if (!value_) {
            value_ = working_.get();
        }
        return *value_;
    }

private:
    std::future<Value> working_;
    std::optional<Value> value_;
};
