#pragma once

#include <chrono>

namespace libs {
namespace dfu {

// Sets the calling thread's timer slack (how late the kernel may end its timed sleeps, to wake
// it together with other timers) for the life of this object, then puts the old slack back.
class ScopedTimerSlack {
public:
    explicit ScopedTimerSlack(std::chrono::nanoseconds slack);
    ~ScopedTimerSlack();
    ScopedTimerSlack(const ScopedTimerSlack&) = delete;
    ScopedTimerSlack& operator=(const ScopedTimerSlack&) = delete;

private:
    // -1 when the slack could not be read, and so is left alone.
    long previous_;
};

}  // namespace dfu
}  // namespace libs
