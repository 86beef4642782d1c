/*
 * Keeps a timer's callback together with its start and due time, both plain counts on the task's
 * own clock. The timer worker compares Now with GetDueTime to decide whether to wait or to run, so
 * the two must share clock and unit. Relative tasks count steady-clock nanoseconds and can repeat;
 * absolute tasks count system-clock ticks and run once.
 */
#include "vorn/thread/timer_task.h"

#include <limits>

#include "thread/saturating.h"

namespace Vorn {

TimerTask::TimerTask(const std::string& name, const std::function<void()>& callback, bool once,
                     bool fixedRate, std::int64_t startTime, std::int64_t dueTime)
    : once_(once),
      fixedRate_(fixedRate),
      name_(name),
      callback_(callback),
      startTime_(startTime),
      dueTime_(dueTime) {}

TimerTask::~TimerTask() = default;

std::int64_t TimerTask::GetDueTime() const {
    return dueTime_;
}

// An empty callback makes this do nothing; what the callback throws goes on to the caller.
void TimerTask::Run() const {
    if (callback_) {
        callback_();
    }
}

RelativeTimerTask::RelativeTimerTask(const std::string& name, const std::function<void()>& callback,
                                     std::chrono::nanoseconds interval,
                                     std::chrono::nanoseconds firstDelay, bool once, bool fixedRate)
    : RelativeTimerTask(name, callback, interval, firstDelay, once, fixedRate, SteadyNow()) {}

// Without a first delay, the first run comes one full interval after the start.
RelativeTimerTask::RelativeTimerTask(const std::string& name, const std::function<void()>& callback,
                                     std::chrono::nanoseconds interval, bool once, bool fixedRate)
    : RelativeTimerTask(name, callback, interval, interval, once, fixedRate, SteadyNow()) {}

RelativeTimerTask::RelativeTimerTask(const std::string& name, const std::function<void()>& callback,
                                     std::chrono::nanoseconds interval,
                                     std::chrono::nanoseconds firstDelay, bool once, bool fixedRate,
                                     std::int64_t startTime)
    : TimerTask(name, callback, once, fixedRate, startTime,
                Detail::SaturatingAdd(startTime, firstDelay.count())),
      interval_(interval) {}

// Moves the due time, which is also the task's key in the engine's queue, so the old entry must be
// found before this is called. The engine calls it before a fixed-rate run and after other
// repeating runs.
std::int64_t RelativeTimerTask::NextDueTime() {
    const std::int64_t now = Now();
    const std::int64_t interval = interval_.count();
    if (interval <= 0) {
        // No grid to keep: a zero interval repeats as soon as the worker comes round again.
        SetDueTime(now);
    } else if (IsFixedRate()) {
        const std::int64_t due = GetDueTime();
        // Truncation toward zero: a call that began just before its due time moves one period on.
        const std::int64_t periods = Detail::SaturatingSubtract(now, due) / interval + 1;
        // Periods already missed are skipped, not made up: due 100, interval 30 and now 175 give
        // 75 / 30 + 1 = 3 periods, so the next due time is 190.
        SetDueTime(Detail::SaturatingAdd(due, Detail::SaturatingMultiply(periods, interval)));
    } else {
        // Counted from the end of the run, so a slow callback pushes the later runs back.
        SetDueTime(Detail::SaturatingAdd(now, interval));
    }
    return GetDueTime();
}

std::int64_t RelativeTimerTask::Now() const {
    return SteadyNow();
}

// The steady clock does not jump when the system time is set, so intervals keep their length.
std::int64_t RelativeTimerTask::SteadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

AbsoluteTimerTask::AbsoluteTimerTask(const std::string& name, const std::function<void()>& callback,
                                     std::int64_t dueTime)
    : TimerTask(name, callback, true, false, SystemNow(), dueTime) {}

std::int64_t AbsoluteTimerTask::Now() const {
    return SystemNow();
}

// One tick is 100 ns, counted from the system clock's epoch; the due time given to the constructor
// must use the same scale.
std::int64_t AbsoluteTimerTask::SystemNow() {
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
    return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace Vorn
