#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace Vorn {

// Runs the hot keys' callbacks, one after the other in the order of the presses, on a thread of
// its own, "HotKeyListener", so that the thread that reads the presses never runs them: only this
// one may wait for a callback (whose desktop actions are bounded themselves). At most `mostWaiting`
// presses wait for their turn; more are refused, so that a flood of presses (a helper that runs
// as the user tells them) holds no memory. Started at the first Post.
class HotKeyCallbacks {
public:
    explicit HotKeyCallbacks(std::size_t mostWaiting = 16) : mostWaiting_(mostWaiting) {}
    // Stop.
    ~HotKeyCallbacks();

    HotKeyCallbacks(const HotKeyCallbacks&) = delete;
    HotKeyCallbacks& operator=(const HotKeyCallbacks&) = delete;

    // Queues the callback; false (nothing queued) when `mostWaiting` wait already, or once Stop
    // has come. Throws std::system_error, with nothing queued, when the thread cannot start.
    bool Post(std::function<void()> callback);
    // Drops what waits, lets the callback that runs end and joins the thread. Not from a
    // callback.
    void Stop();

private:
    void Run();

    const std::size_t mostWaiting_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> waiting_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace Vorn
