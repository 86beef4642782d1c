/*
 * Queues hot-key callbacks and runs them one at a time on a thread that the first Post starts.
 * Post and Run share the queue and the stop flag under mutex_, and changed_ wakes Run for either.
 * Stopping is final, as the flag is never reset.
 */
#include "hot_key_callbacks.h"

#include <exception>

#include "vorn/application/log_hook.h"
#include "vorn/thread/thread_name.h"

namespace Vorn {

namespace {

constexpr const char* kLog = "Vorn::HotKeyCallbacks";

void RunCallback(const std::function<void()>& callback) {
    try {
        callback();
    } catch (const std::exception& error) {
        VORN_HOOK_LOG(kLog, LogError) << "hot-key callback failed: " << error.what();
    } catch (...) {
        VORN_HOOK_LOG(kLog, LogError) << "hot-key callback failed";
    }
}

}  // namespace

HotKeyCallbacks::~HotKeyCallbacks() {
    Stop();
}

bool HotKeyCallbacks::Post(std::function<void()> callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The running callback has left the queue and does not count: with a limit of 16, one may run
    // while 16 wait.
    if (stopping_ || waiting_.size() >= mostWaiting_) {
        return false;
    }
    waiting_.push_back(std::move(callback));
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (...) {
            // The press is refused: it must not run with a later one, when the desktop may be
            // another user's.
            waiting_.pop_back();
            throw;
        }
    }
    changed_.notify_all();
    return true;
}

void HotKeyCallbacks::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        waiting_.clear();
    }
    changed_.notify_all();
    // Joined without the lock, which Run needs to see the flag. No Post can start a thread any
    // more, since stopping_ was set under the lock.
    if (thread_.joinable()) {
        thread_.join();
    }
}

void HotKeyCallbacks::Run() {
    SetCurrentThreadName("HotKeyListener");
    for (;;) {
        std::function<void()> next;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            if (stopping_) {
                break;
            }
            next = std::move(waiting_.front());
            waiting_.pop_front();
        }
        // Called with the lock released, so that Post need not wait for a slow callback.
        RunCallback(next);
    }
}

}  // namespace Vorn
