#pragma once

#include <chrono>
#include <ctime>
#include <functional>
#include <string>

namespace Vorn {
namespace Component {

// The program's shared timers, offered by the subsystem "TimerSystem": relative timers on the
// steady clock and one-time timers at a calendar time. Calls take effect only while the subsystem
// is active (from the end of its Initialize to the start of its Stop); otherwise they do nothing
// and the bool forms return false. Callbacks may call the component themselves.
//
// Libraries call through this interface, so the order of its operations is part of the binary
// interface.
class Timer {
public:
    virtual void AddTimer(const std::string& name, const std::function<void()>& callback,
                          const std::chrono::nanoseconds& interval,
                          const std::chrono::nanoseconds& firstDelay, bool fixedRate) = 0;
    virtual void AddTimer(const std::string& name, const std::function<void()>& callback,
                          const std::chrono::nanoseconds& interval, bool once, bool fixedRate) = 0;
    virtual bool AddAbsoluteTimer(const std::string& name, const std::function<void()>& callback,
                                  std::tm calendarTime) = 0;
    virtual void ReplaceTimer(const std::string& name, const std::function<void()>& callback,
                              const std::chrono::nanoseconds& interval, bool once,
                              bool fixedRate) = 0;
    virtual bool ReplaceAbsoluteTimer(const std::string& name,
                                      const std::function<void()>& callback,
                                      std::tm calendarTime) = 0;
    virtual void RemoveRelativeTimer(const std::string& name) = 0;
    virtual void RemoveAbsoluteTimer(const std::string& name) = 0;
    virtual ~Timer();
};

}  // namespace Component
}  // namespace Vorn
