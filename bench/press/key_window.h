#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct _XDisplay;

// A window of the bench's own on the display, with the keyboard focus, that notes when each key
// press reaches it (the X server hands the event to it as soon as the input is faked), read on a
// thread of its own.
class KeyWindow {
public:
    using Clock = std::chrono::steady_clock;

    explicit KeyWindow(const std::string& display);
    ~KeyWindow();
    KeyWindow(const KeyWindow&) = delete;
    KeyWindow& operator=(const KeyWindow&) = delete;

    bool Ready() const { return display_ != nullptr; }
    // How many key presses have come so far.
    std::size_t Presses();
    // Waits until `count` presses have come, at most `limit`; the time of the count-th one.
    bool AwaitPress(std::size_t count, std::chrono::milliseconds limit, Clock::time_point& when);

private:
    void Run();

    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    int wakeFd_ = -1;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Clock::time_point> presses_;
    bool stopping_ = false;
    std::thread thread_;
};
