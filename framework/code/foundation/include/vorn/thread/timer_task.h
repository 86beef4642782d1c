#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace Vorn {

// A named callback with a due time, run by a timer engine (TimerImpl). Times are counts of the
// task's own clock (Now). Tasks are always held by std::shared_ptr.
class TimerTask {
public:
    virtual ~TimerTask();
    TimerTask(const TimerTask&) = delete;
    TimerTask& operator=(const TimerTask&) = delete;

    virtual std::int64_t GetDueTime() const;
    // Advances the due time to the next run and returns it.
    virtual std::int64_t NextDueTime() = 0;
    virtual std::int64_t Now() const = 0;

    // Calls the callback; an empty callback is skipped.
    void Run() const;
    bool IsActive() const { return active_.load(); }
    // An inactive task is never called again.
    void Cancel() { active_.exchange(false); }
    const std::string& GetName() const { return name_; }
    bool IsRepeating() const { return !once_; }
    bool IsFixedRate() const { return fixedRate_; }

protected:
    TimerTask(const std::string& name, const std::function<void()>& callback, bool once,
              bool fixedRate, std::int64_t startTime, std::int64_t dueTime);

    std::int64_t StartTime() const { return startTime_; }
    void SetDueTime(std::int64_t dueTime) { dueTime_ = dueTime; }

private:
    bool once_;
    bool fixedRate_;
    std::atomic<bool> active_{true};
    std::string name_;
    std::function<void()> callback_;
    std::int64_t startTime_;
    std::int64_t dueTime_;
};

// A task on the steady clock (nanoseconds) that runs after a delay and may repeat at an interval.
//   fixed rate:  the next run is the first point after now on the grid of the first due time;
//                missed periods are skipped, not made up.
//   fixed delay: the next run is one interval after the end of the call.
// An interval of zero or below repeats at once; times that would overflow stop at the clock's end.
class RelativeTimerTask : public TimerTask {
public:
    // First run firstDelay after now.
    RelativeTimerTask(const std::string& name, const std::function<void()>& callback,
                      std::chrono::nanoseconds interval, std::chrono::nanoseconds firstDelay,
                      bool once, bool fixedRate);
    // First run one interval after now.
    RelativeTimerTask(const std::string& name, const std::function<void()>& callback,
                      std::chrono::nanoseconds interval, bool once, bool fixedRate);

    std::int64_t NextDueTime() override;
    std::int64_t Now() const override;
    std::chrono::nanoseconds GetInterval() const { return interval_; }

    static std::int64_t SteadyNow();

protected:
    // For tasks on another clock (tests): startTime is that clock's present reading.
    RelativeTimerTask(const std::string& name, const std::function<void()>& callback,
                      std::chrono::nanoseconds interval, std::chrono::nanoseconds firstDelay,
                      bool once, bool fixedRate, std::int64_t startTime);

private:
    std::chrono::nanoseconds interval_;
};

// A one-time task at a calendar time: 100-nanosecond ticks since 1970-01-01 00:00 UTC.
class AbsoluteTimerTask : public TimerTask {
public:
    AbsoluteTimerTask(const std::string& name, const std::function<void()>& callback,
                      std::int64_t dueTime);

    // The due time never moves.
    std::int64_t NextDueTime() override { return GetDueTime(); }
    std::int64_t Now() const override;

    static std::int64_t SystemNow();
};

}  // namespace Vorn
