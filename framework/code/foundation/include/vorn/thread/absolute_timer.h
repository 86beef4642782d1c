#pragma once

#include <chrono>
#include <cstddef>
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace Vorn {

class AbsoluteTimerImpl;

// A timer thread for one-time callbacks at a local calendar time, following changes of the system
// clock. The handle owns its engine; destroying it stops the engine.
class AbsoluteTimer {
public:
    using ExceptionCallback = std::function<void(const std::exception&)>;

    AbsoluteTimer();
    AbsoluteTimer(const AbsoluteTimer&) = delete;
    AbsoluteTimer& operator=(const AbsoluteTimer&) = delete;
    ~AbsoluteTimer();

    // A time in the past runs at once. False, with nothing queued, when the calendar time cannot
    // be converted.
    bool AddTimer(const std::string& name, const std::function<void()>& callback,
                  std::tm calendarTime);
    // RemoveTimer, then AddTimer.
    bool ReplaceTimer(const std::string& name, const std::function<void()>& callback,
                      std::tm calendarTime);
    void RemoveTimer(const std::string& name);
    void SetName(const std::string& name);
    void SetExceptionCallback(const ExceptionCallback& callback);
    void Stop();

    void SetIdleTimeout(std::chrono::nanoseconds timeout);
    bool IsRunning() const;
    std::size_t QueuedCount() const;

private:
    std::unique_ptr<AbsoluteTimerImpl> impl_;
};

}  // namespace Vorn
