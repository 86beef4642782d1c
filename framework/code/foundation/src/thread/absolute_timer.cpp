/*
 * Forwards named calendar-time timers to an AbsoluteTimerImpl that the constructor hands to
 * TimerHandle, which is why the downcast in Absolute holds.
 */
#include "vorn/thread/absolute_timer.h"

#include "vorn/thread/absolute_timer_impl.h"

namespace Vorn {

AbsoluteTimer::AbsoluteTimer() : TimerHandle(std::make_unique<AbsoluteTimerImpl>()) {}

AbsoluteTimer::~AbsoluteTimer() = default;

AbsoluteTimerImpl& AbsoluteTimer::Absolute() const {
    return static_cast<AbsoluteTimerImpl&>(Engine());
}

bool AbsoluteTimer::AddTimer(const std::string& name, const std::function<void()>& callback,
                             std::tm calendarTime) {
    return Absolute().AddAbsoluteTask(name, callback, calendarTime);
}

bool AbsoluteTimer::ReplaceTimer(const std::string& name, const std::function<void()>& callback,
                                 std::tm calendarTime) {
    // Removal comes first, so when AddTimer refuses the new time and returns false, the old timer
    // is already gone.
    RemoveTimer(name);
    return AddTimer(name, callback, calendarTime);
}

}  // namespace Vorn
