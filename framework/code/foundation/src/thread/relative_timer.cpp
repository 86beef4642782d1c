/*
 * Forwards named interval timers to the RelativeTimerImpl that the constructor hands to
 * TimerHandle; every add goes through Relative to reach it.
 */
#include "vorn/thread/relative_timer.h"

#include "vorn/thread/relative_timer_impl.h"

namespace Vorn {

RelativeTimer::RelativeTimer() : TimerHandle(std::make_unique<RelativeTimerImpl>()) {}

RelativeTimer::~RelativeTimer() = default;

RelativeTimerImpl& RelativeTimer::Relative() const {
    // The unchecked cast relies on the constructor having installed exactly this engine type.
    return static_cast<RelativeTimerImpl&>(Engine());
}

void RelativeTimer::AddTimer(const std::string& name, const std::function<void()>& callback,
                             const std::chrono::nanoseconds& interval,
                             const std::chrono::nanoseconds& firstDelay, bool fixedRate) {
    // The false sits where the other overload passes once, so a timer with its own first delay
    // repeats.
    Relative().AddRelativeTask(name, callback, interval, firstDelay, false, fixedRate);
}

void RelativeTimer::AddTimer(const std::string& name, const std::function<void()>& callback,
                             const std::chrono::nanoseconds& interval, bool once, bool fixedRate) {
    Relative().AddRelativeTask(name, callback, interval, once, fixedRate);
}

void RelativeTimer::ReplaceTimer(const std::string& name, const std::function<void()>& callback,
                                 const std::chrono::nanoseconds& interval, bool once,
                                 bool fixedRate) {
    // The old entry goes before the new one is added, so the name is briefly without a timer.
    RemoveTimer(name);
    AddTimer(name, callback, interval, once, fixedRate);
}

}  // namespace Vorn
