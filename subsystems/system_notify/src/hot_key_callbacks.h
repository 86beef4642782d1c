#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace Vorn {

// Runs the hot keys' callbacks, one after the other in the order of the presses, on a thread of
// its own, "HotKeyListener", so that the threads that talk to displays never run them: those end
// at once when asked, and only this one may wait for a callback (whose desktop actions are bounded
// themselves). Started at the first Post.
class HotKeyCallbacks {
public:
    HotKeyCallbacks() = default;
    // Stop.
    ~HotKeyCallbacks();

    HotKeyCallbacks(const HotKeyCallbacks&) = delete;
    HotKeyCallbacks& operator=(const HotKeyCallbacks&) = delete;

    // Queues the callback; dropped once Stop has come. Throws std::system_error, with nothing
    // queued, when the thread cannot start.
    void Post(std::function<void()> callback);
    // Drops what waits, lets the callback that runs end and joins the thread; what the callbacks
    // opened on it (its display connection) is closed before. Not from a callback.
    void Stop();

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> waiting_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace Vorn
