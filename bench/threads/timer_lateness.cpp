#include "timer_lateness.h"

#include <Poco/Timer.h>

#include <mutex>
#include <thread>

#include "vorn/thread/relative_timer_impl.h"

namespace Bench {

namespace {

using Clock = std::chrono::steady_clock;

// Collects the lateness of call k against start + k * interval (k from 1).
class LatenessLog {
public:
    LatenessLog(Clock::time_point start, std::chrono::milliseconds interval)
        : start_(start), interval_(interval) {}

    void Fired() {
        const auto now = Clock::now();
        std::lock_guard<std::mutex> lock(mutex_);
        ++calls_;
        const auto due = start_ + calls_ * interval_;
        samples_.push_back(std::chrono::duration<double, std::milli>(now - due).count());
    }

    std::vector<double> Samples() {
        std::lock_guard<std::mutex> lock(mutex_);
        return samples_;
    }

private:
    std::mutex mutex_;
    Clock::time_point start_;
    std::chrono::milliseconds interval_;
    int calls_ = 0;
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
