#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "vorn/thread/timer_handle.h"

namespace Vorn {

class AbsoluteTimerImpl;

// A timer thread for one-time callbacks at a local calendar time, following changes of the system
// clock.
class AbsoluteTimer : public TimerHandle {
public:
    AbsoluteTimer();
    ~AbsoluteTimer() override;

    // A time in the past runs at once. False, with nothing queued, when the calendar time cannot
    // be converted.
    bool AddTimer(const std::string& name, const std::function<void()>& callback,
                  std::tm calendarTime);
    // RemoveTimer, then AddTimer.
    bool ReplaceTimer(const std::string& name, const std::function<void()>& callback,
                      std::tm calendarTime);

private:
    AbsoluteTimerImpl& Absolute() const;
};

}  // namespace Vorn
