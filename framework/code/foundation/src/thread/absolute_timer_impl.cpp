#include "vorn/thread/absolute_timer_impl.h"

#include <memory>

#include "thread/saturating.h"

namespace Vorn {

namespace {

constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kNanosecondsPerTick = 100;
// The latest calendar time accepted: 3000-12-31 23:59:59 UTC, in seconds since 1970.
constexpr std::time_t kLatestSeconds = 32535215999;

}  // namespace

AbsoluteTimerImpl::~AbsoluteTimerImpl() {
    // Stopped here, before this part of the object goes, so the worker never calls a Wait that is
    // no longer there.
    Stop();
}

bool AbsoluteTimerImpl::AddAbsoluteTask(const std::string& name,
                                        const std::function<void()>& callback,
                                        std::tm calendarTime) {
    const std::time_t seconds = std::mktime(&calendarTime);
    if (seconds < 0 || seconds > kLatestSeconds) {
        return false;
    }
    AddTask(std::make_shared<AbsoluteTimerTask>(
        name, callback, static_cast<std::int64_t>(seconds) * kTicksPerSecond));
    return true;
}

AbsoluteTimerImpl::WaitStep AbsoluteTimerImpl::PlanWait(std::int64_t remainingTicks) {
    if (remainingTicks < kTicksPerSecond) {
        const std::int64_t ticks = remainingTicks < 0 ? 0 : remainingTicks;
        return {std::chrono::nanoseconds(ticks * kNanosecondsPerTick), true};
    }
    return {std::chrono::nanoseconds(
                Detail::SaturatingMultiply(remainingTicks / 10, kNanosecondsPerTick)),
            false};
}

bool AbsoluteTimerImpl::Wait(std::int64_t now, std::int64_t due) {
    const WaitStep step = PlanWait(Detail::SaturatingSubtract(due, now));
    const bool elapsed = SleepUnlessWoken(step.sleep);
    return elapsed && step.dueWhenElapsed;
}

}  // namespace Vorn
