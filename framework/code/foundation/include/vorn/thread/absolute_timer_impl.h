#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "vorn/thread/timer_impl.h"

namespace Vorn {

// The timer engine on the system clock, for one-time tasks at a calendar time. Far from the due
// time it sleeps a tenth of the remaining time and reads the clock again, so that a change of the
// system clock is followed; within the last second it sleeps until the due time.
class AbsoluteTimerImpl : public TimerImpl {
public:
    AbsoluteTimerImpl() = default;
    ~AbsoluteTimerImpl() override;

    // Queues a task at a local calendar time; a time in the past runs at once. False, with nothing
    // queued, when the time cannot be converted or lies outside 1970-01-01 00:00:00 UTC to
    // 3000-12-31 23:59:59 UTC.
    bool AddAbsoluteTask(const std::string& name, const std::function<void()>& callback,
                         std::tm calendarTime);

    // How long to sleep with remaining ticks (100 ns) to go, and whether the due time has come
    // when that sleep runs out undisturbed.
    struct WaitStep {
        std::chrono::nanoseconds sleep;
        bool dueWhenElapsed;
    };
    static WaitStep PlanWait(std::int64_t remainingTicks);

protected:
    bool Wait(std::int64_t now, std::int64_t due) override;
};

}  // namespace Vorn
