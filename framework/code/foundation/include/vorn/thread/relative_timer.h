#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "vorn/thread/timer_handle.h"

namespace Vorn {

class RelativeTimerImpl;

// A private timer thread on the steady clock: named callbacks run after a delay, once or
// repeatedly, on one worker thread that starts with the first timer and ends after an idle
// minute.
//
// With fixedRate the runs stay on the grid of the first due time (missed periods are skipped);
// without it the next run is one interval after the previous one ended. Repeating timers need a
// positive interval.
class RelativeTimer : public TimerHandle {
public:
    RelativeTimer();
    ~RelativeTimer() override;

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

private:
    RelativeTimerImpl& Relative() const;
};

}  // namespace Vorn
