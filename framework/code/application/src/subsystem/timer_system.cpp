/*
 * Owns a relative and an absolute timer and passes each add, replace or remove call on to one of
 * them, but just while the component is active. Initialize builds and names both, swaps them in
 * under the state lock and then marks the component active. The forwarding methods take the same
 * lock through WhileActive, so they find a complete pair. Stop clears the active flag and stops
 * both timers but keeps the objects, which live until the destructor or a later Initialize lets
 * them go.
 */
#include "vorn/subsystem/timer_system.h"

#include <utility>

#include "vorn/application/log_hook.h"

namespace Vorn {

namespace Component {
Timer::~Timer() = default;
}  // namespace Component

namespace {

constexpr const char* kRelativeName = "TimerSystem-relative";
constexpr const char* kAbsoluteName = "TimerSystem-absolute";

void LogRelativeException(const std::exception& error) {
    VORN_HOOK_LOG("Vorn::TimerSystem::RelativeExceptionCallback", LogError)
        << kRelativeName << " exception:" << error.what();
}

void LogAbsoluteException(const std::exception& error) {
    VORN_HOOK_LOG("Vorn::TimerSystem::AbsoluteExceptionCallback", LogError)
        << kAbsoluteName << " exception:" << error.what();
}

}  // namespace

TimerSystem::TimerSystem() = default;

// The absolute timer goes first, then the relative one; each stops its worker.
TimerSystem::~TimerSystem() {
    absolute_.reset();
    relative_.reset();
}

const char* TimerSystem::Name() const {
    return "TimerSystem";
}

// Runs action under the state lock and returns its result, or returns inactive without calling it.
// It needs a value to return, so the void callers give a dummy true and ignore it.
template <typename Result, typename Action>
Result TimerSystem::WhileActive(Result inactive, Action action) {
    // Held through the action as well as the check, so that Initialize cannot swap a timer away
    // between the two.
    auto hold = LockState();
    if (!IsActive()) {
        return inactive;
    }
    return action();
}

bool TimerSystem::Initialize(Configuration&) {
    // Both timers are complete before they are swapped in; an exception up to that point leaves
    // the members as they were.
    auto relative = std::make_unique<RelativeTimer>();
    relative->SetName(kRelativeName);
    relative->SetExceptionCallback(LogRelativeException);
    auto absolute = std::make_unique<AbsoluteTimer>();
    absolute->SetName(kAbsoluteName);
    absolute->SetExceptionCallback(LogAbsoluteException);
    {
        auto hold = LockState();
        // After the swaps the locals hold the earlier pair, which is null on the first call, so
        // the resets below then do nothing.
        std::swap(relative_, relative);
        std::swap(absolute_, absolute);
    }
    // Timers from an earlier Initialize stop here, outside the state lock, so that a callback of
    // theirs that calls the component cannot hold up the join.
    absolute.reset();
    relative.reset();
    SetActive(true);
    return true;
}

// Leaves both timers in place; the destructor or the next Initialize destroys them.
void TimerSystem::Uninitialize() {}

void TimerSystem::Stop() {
    SetActive(false);
    // Null when Stop comes before the first Initialize.
    if (relative_) {
        relative_->Stop();
    }
    if (absolute_) {
        absolute_->Stop();
    }
}

// While the component is inactive the request is dropped and the caller is not told.
void TimerSystem::AddTimer(const std::string& name, const std::function<void()>& callback,
                           const std::chrono::nanoseconds& interval,
                           const std::chrono::nanoseconds& firstDelay, bool fixedRate) {
    WhileActive(true, [&] {
        relative_->AddTimer(name, callback, interval, firstDelay, fixedRate);
        return true;
    });
}

void TimerSystem::AddTimer(const std::string& name, const std::function<void()>& callback,
                           const std::chrono::nanoseconds& interval, bool once, bool fixedRate) {
    WhileActive(true, [&] {
        relative_->AddTimer(name, callback, interval, once, fixedRate);
        return true;
    });
}

// False can mean that the component is inactive or that the absolute timer itself returned false.
bool TimerSystem::AddAbsoluteTimer(const std::string& name, const std::function<void()>& callback,
                                   std::tm calendarTime) {
    return WhileActive(false, [&] { return absolute_->AddTimer(name, callback, calendarTime); });
}

void TimerSystem::ReplaceTimer(const std::string& name, const std::function<void()>& callback,
                               const std::chrono::nanoseconds& interval, bool once,
                               bool fixedRate) {
    WhileActive(true, [&] {
        relative_->ReplaceTimer(name, callback, interval, once, fixedRate);
        return true;
    });
}

bool TimerSystem::ReplaceAbsoluteTimer(const std::string& name,
                                       const std::function<void()>& callback,
                                       std::tm calendarTime) {
    return WhileActive(false,
                       [&] { return absolute_->ReplaceTimer(name, callback, calendarTime); });
}

void TimerSystem::RemoveRelativeTimer(const std::string& name) {
    WhileActive(true, [&] {
        relative_->RemoveTimer(name);
        return true;
    });
}

void TimerSystem::RemoveAbsoluteTimer(const std::string& name) {
    WhileActive(true, [&] {
        absolute_->RemoveTimer(name);
        return true;
    });
}

}  // namespace Vorn
