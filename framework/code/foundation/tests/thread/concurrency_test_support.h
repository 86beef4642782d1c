#pragma once

// Helpers for tests that watch work happen on other threads. Their waits have a generous safety
// net so that a fault fails the test instead of hanging it; they never measure speed.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vorn/test_support/eventually.h"
#include "vorn/thread/thread_name.h"

namespace ConcurrencyTesting {

constexpr auto kSafetyNet = std::chrono::seconds(30);

using Entries = std::vector<std::string>;

// Records what tasks did, in order, from any thread.
class Journal {
public:
    void Add(const std::string& entry) {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back(entry);
        changed_.notify_all();
    }
    std::function<void()> Note(const std::string& entry) {
        return [this, entry] { Add(entry); };
    }
    std::function<void()> NoteThreadName() {
        return [this] { Add(Vorn::CurrentThreadName()); };
    }
    // The entries once there are at least count of them (or the safety net ran out).
    Entries WaitFor(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, kSafetyNet, [&] { return entries_.size() >= count; });
        return entries_;
    }
    Entries Entries_() {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    Entries entries_;
};

// Tasks that block their worker until the gate opens.
class Gate {
public:
    std::function<void()> Hold() {
        return [this] {
            std::unique_lock<std::mutex> lock(mutex_);
            ++entered_;
            changed_.notify_all();
            changed_.wait_for(lock, kSafetyNet, [&] { return open_; });
        };
    }
    void AwaitEntered(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, kSafetyNet, [&] { return entered_ >= count; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int entered_ = 0;
    bool open_ = false;
};

using Vorn::Testing::Eventually;

}  // namespace ConcurrencyTesting
