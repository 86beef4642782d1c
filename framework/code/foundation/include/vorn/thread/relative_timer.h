#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace Vorn {

class RelativeTimerImpl;

// A private timer thread on the steady clock: named callbacks run after a delay, once or
// repeatedly, on one worker thread that starts with the first timer and ends after an idle
// minute. The handle owns its engine; destroying it stops the engine.
//
// With fixedRate the runs stay on the grid of the first due time (missed periods are skipped);
// without it the next run is one interval after the previous one ended. Repeating timers need a
// positive interval.
class RelativeTimer {
public:
    using ExceptionCallback = std::function<void(const std::exception&)>;

    RelativeTimer();
    RelativeTimer(const RelativeTimer&) = delete;
    RelativeTimer& operator=(const RelativeTimer&) = delete;
    ~RelativeTimer();

    // Repeating: the first run firstDelay from now, then every interval.
    void AddTimer(const std::string& name, const std::function<void()>& callback,
                  const std::chrono::nanoseconds& interval,
                  const std::chrono::nanoseconds& firstDelay, bool fixedRate);
    // The first run one interval from now; with once it is the only one.
    void AddTimer(const std::string& name, const std::function<void()>& callback,
                  const std::chrono::nanoseconds& interval, bool once, bool fixedRate);
    // RemoveTimer, then AddTimer; in between no timer of that name is queued.
    void ReplaceTimer(const std::string& name, const std::function<void()>& callback,
                      const std::chrono::nanoseconds& interval, bool once, bool fixedRate);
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

private:
    std::unique_ptr<RelativeTimerImpl> impl_;
};

}  // namespace Vorn
