#pragma once

#include <memory>

#include "vorn/component/timer.h"
#include "vorn/subsystem/subsystem.h"
#include "vorn/thread/absolute_timer.h"
#include "vorn/thread/relative_timer.h"

namespace Vorn {

// The built-in timer subsystem: one relative and one calendar-time timer, shared by the program
// through the Timer component. Its worker threads are "TimerSystem-relative-Timer" and
// "TimerSystem-absolute-Timer"; what a callback throws is logged at level 3.
class TimerSystem : public Subsystem, public Component::Timer {
public:
    TimerSystem();
    ~TimerSystem() override;

    const char* Name() const override;

    void AddTimer(const std::string& name, const std::function<void()>& callback,
                  const std::chrono::nanoseconds& interval,
                  const std::chrono::nanoseconds& firstDelay, bool fixedRate) override;
    void AddTimer(const std::string& name, const std::function<void()>& callback,
                  const std::chrono::nanoseconds& interval, bool once, bool fixedRate) override;
    bool AddAbsoluteTimer(const std::string& name, const std::function<void()>& callback,
                          std::tm calendarTime) override;
    void ReplaceTimer(const std::string& name, const std::function<void()>& callback,
                      const std::chrono::nanoseconds& interval, bool once, bool fixedRate) override;
    bool ReplaceAbsoluteTimer(const std::string& name, const std::function<void()>& callback,
                              std::tm calendarTime) override;
    void RemoveRelativeTimer(const std::string& name) override;
    void RemoveAbsoluteTimer(const std::string& name) override;

    // The timers themselves, for inspection; null before the first Initialize.
    RelativeTimer* GetRelativeTimer() const { return relative_.get(); }
    AbsoluteTimer* GetAbsoluteTimer() const { return absolute_.get(); }

protected:
    // Creates both timers afresh; reads no key; always succeeds.
    bool Initialize(Configuration& configuration) override;
    void Uninitialize() override;
    // Ends component calls, then stops both timers (each waits for a callback in progress).
    void Stop() override;

private:
    // Runs action under the state lock while the subsystem is active; otherwise gives inactive.
    template <typename Result, typename Action>
    Result WhileActive(Result inactive, Action action);

    std::unique_ptr<RelativeTimer> relative_;
    std::unique_ptr<AbsoluteTimer> absolute_;
};

}  // namespace Vorn
