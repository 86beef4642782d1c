#include "timer_lateness.h"

#include <Poco/Timer.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "vorn/thread/relative_timer_impl.h"

namespace Bench {

namespace {

using Clock = std::chrono::steady_clock;

// Collects how late each call came against its due time. Both timers keep a fixed-rate grid and
// skip the periods that a late call has already passed, so the due time of a call is the first grid
// point after the previous call (or the next one when the previous call was on time or early).
class LatenessLog {
public:
    LatenessLog(Clock::time_point start, std::chrono::milliseconds interval)
        : interval_(interval), lastDue_(start), lastCall_(start - interval) {}

    void Fired() {
        const auto now = Clock::now();
        std::lock_guard<std::mutex> lock(mutex_);
        const auto behind = std::max(lastCall_ - lastDue_, Clock::duration::zero());
        const auto due = lastDue_ + (behind / interval_ + 1) * interval_;
        samples_.push_back(std::chrono::duration<double, std::milli>(now - due).count());
        lastDue_ = due;
        lastCall_ = now;
    }

    std::vector<double> Samples() {
        std::lock_guard<std::mutex> lock(mutex_);
        return samples_;
    }

private:
    std::mutex mutex_;
    std::chrono::milliseconds interval_;
    Clock::time_point lastDue_;
    Clock::time_point lastCall_;
    std::vector<double> samples_;
};

class PocoTarget {
public:
    explicit PocoTarget(LatenessLog& log) : log_(log) {}
    void OnTimer(Poco::Timer&) { log_.Fired(); }

private:
    LatenessLog& log_;
};

}  // namespace

std::vector<double> VornTimerLateness(std::chrono::milliseconds interval,
                                      std::chrono::milliseconds duration) {
    Vorn::RelativeTimerImpl engine;
    engine.SetName("Bench");
    LatenessLog log(Clock::now(), interval);
    engine.AddRelativeTask(
        "tick", [&] { log.Fired(); }, interval, interval, false, true);
    std::this_thread::sleep_for(duration);
    engine.Stop();
    return log.Samples();
}

std::vector<double> PocoTimerLateness(std::chrono::milliseconds interval,
                                      std::chrono::milliseconds duration) {
    Poco::Timer timer(interval.count(), interval.count());
    LatenessLog log(Clock::now(), interval);
    PocoTarget target(log);
    timer.start(Poco::TimerCallback<PocoTarget>(target, &PocoTarget::OnTimer));
    std::this_thread::sleep_for(duration);
    timer.stop();
    return log.Samples();
}

}  // namespace Bench
