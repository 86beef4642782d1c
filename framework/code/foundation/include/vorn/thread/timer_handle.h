#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace Vorn {

class TimerImpl;

// What the relative and the calendar-time timer handles have in common: ownership of one timer
// engine (destroying the handle stops it) and the operations that do not depend on its clock.
class TimerHandle {
public:
    using ExceptionCallback = std::function<void(const std::exception&)>;

    TimerHandle(const TimerHandle&) = delete;
    TimerHandle& operator=(const TimerHandle&) = delete;
    virtual ~TimerHandle();

    // Every timer of that name; an empty name does nothing.
    void RemoveTimer(const std::string& name);
    // The worker thread is named name + "-Timer" ("Timer" when never set) from its next start.
    void SetName(const std::string& name);
    // Receives what a callback throws. Set it before the first timer is added.
    void SetExceptionCallback(const ExceptionCallback& callback);
    // Waits for a callback in progress and drops every queued timer.
    void Stop();

    // How long an idle worker stays; one minute unless changed.
    void SetIdleTimeout(std::chrono::nanoseconds timeout);
    bool IsRunning() const;
    std::size_t QueuedCount() const;

protected:
    explicit TimerHandle(std::unique_ptr<TimerImpl> engine);
    TimerImpl& Engine() const { return *engine_; }

private:
    std::unique_ptr<TimerImpl> engine_;
};

}  // namespace Vorn
