#pragma once

#include <exception>
#include <future>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "vorn/thread/thread_name.h"

namespace Vorn {

// A value worked out on a named thread of its own from construction on, while the caller goes on
// with other work, and taken when it is needed, from one thread at a time. One rule for every
// failure: without a thread to spare, the work runs on the thread that first takes the value; an
// exception the work throws comes out of every Take. The thread never outlives its owner nor a
// Take: the destructor waits for it, and a value never taken goes with the owner.
template <typename Value>
class BackgroundResult {
public:
    // A value known at once: no thread.
    explicit BackgroundResult(Value ready) : value_(std::move(ready)) {}

    // `threadName` must outlive the thread (a literal).
    template <typename Work>
    BackgroundResult(const char* threadName, Work work)
        : task_(std::move(work)), result_(task_.get_future()) {
        try {
            thread_ = std::thread([this, threadName] {
                NameThisThread(threadName);
                task_();  // keeps what the work throws for Take
            });
        } catch (const std::system_error&) {
            // No thread to spare: Take runs the work.
        }
    }

    ~BackgroundResult() { JoinThread(); }
    BackgroundResult(const BackgroundResult&) = delete;
    BackgroundResult& operator=(const BackgroundResult&) = delete;

    // Waits until the value is there; the same value every time.
    Value& Take() {
        if (!value_) {
            if (failure_) {
                std::rethrow_exception(failure_);
            }
            if (!thread_.joinable()) {
                task_();
            }
            try {
                value_.emplace(result_.get());
            } catch (...) {
                failure_ = std::current_exception();
                JoinThread();
                throw;
            }
            JoinThread();
        }
        return *value_;
    }

private:
    // The work has set its value once the future is ready, but its thread may still be on its way
    // out: a value taken means the thread has gone too, so that whoever follows the program's
    // threads sees none left over, and the thread's resources are given back at once.
    void JoinThread() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    static void NameThisThread(const char* name) noexcept {
        try {
            SetCurrentThreadName(name);
        } catch (...) {
            // Unnamed for want of memory: the work still runs.
        }
    }

    std::packaged_task<Value()> task_;
    std::future<Value> result_;
    std::optional<Value> value_;
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace Vorn
