#pragma once

// A timer engine that runs on a clock the test owns: waiting for a due time moves the clock there
// at once, so orders and due times can be checked without real waits.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "vorn/thread/timer_impl.h"
#include "vorn/thread/timer_task.h"

namespace TimerTesting {

using namespace std::chrono_literals;

struct FakeClock {
    std::atomic<std::int64_t> now{0};
    void Advance(std::chrono::nanoseconds by) { now += by.count(); }
};

class FakeClockTask : public Vorn::RelativeTimerTask {
public:
    FakeClockTask(FakeClock& clock, const std::string& name, const std::function<void()>& callback,
                  std::chrono::nanoseconds interval, std::chrono::nanoseconds firstDelay, bool once,
                  bool fixedRate)
        : RelativeTimerTask(name, callback, interval, firstDelay, once, fixedRate, clock.now),
          clock_(clock) {}

    std::int64_t Now() const override { return clock_.now; }

private:
    FakeClock& clock_;
};

class VirtualTimeEngine : public Vorn::TimerImpl {
public:
    explicit VirtualTimeEngine(FakeClock& clock) : clock_(clock) {}
    ~VirtualTimeEngine() override { Stop(); }

    void Add(const std::string& name, const std::function<void()>& callback,
             std::chrono::nanoseconds interval, std::chrono::nanoseconds firstDelay, bool once,
             bool fixedRate) {
        AddTask(std::make_shared<FakeClockTask>(clock_, name, callback, interval, firstDelay, once,
                                                fixedRate));
    }

protected:
    bool Wait(std::int64_t now, std::int64_t due) override {
        if (clock_.now < due) {
            clock_.now = due;
        }
        return true;
    }

private:
    FakeClock& clock_;
};

}  // namespace TimerTesting
