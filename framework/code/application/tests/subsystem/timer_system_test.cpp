/*
 * Drives the relative and absolute timers through a subsystem manager and checks what they do
 * before Initialize, after Stop, when a callback throws and when a callback replaces its own
 * timer. Errors reach the tests through a log hook that stores them in logLines under logLock and
 * then sets logged. Tests wait on events rather than sleep, so they go on as soon as the callback
 * has run.
 */
#include "vorn/subsystem/timer_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "vorn/application/log_hook.h"
#include "vorn/config/memory_configuration.h"
#include "vorn/subsystem/subsystem_manager.h"
#include "vorn/thread/event.h"

namespace {

using namespace std::chrono_literals;

// Reached only when an awaited callback or record does not come, so a passing test does not wait
// this long.
constexpr auto kSafetyNet = std::chrono::seconds(30);

std::mutex logLock;
std::vector<std::string> logLines;
Vorn::Event logged;

// Keeps the error records only; the manager's progress records are not under test here.
void CaptureLog(const char*, int, const char*, int level, const char* text) {
    if (level != Vorn::LogError) {
        return;
    }
    {
        std::lock_guard<std::mutex> hold(logLock);
        logLines.push_back(std::to_string(level) + " " + text);
    }
    // Set after the line is stored, so that a test woken by it finds the record in logLines.
    logged.Set();
}

// Local time one minute ago, so an absolute timer given it is already due.
std::tm InThePast() {
    const std::time_t when = std::time(nullptr) - 60;
    std::tm local{};
    localtime_r(&when, &local);
    return local;
}

// The subsystem driven as the application drives it, through a manager.
class TimerSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager.Add(timers);
        {
            std::lock_guard<std::mutex> hold(logLock);
            logLines.clear();
        }
        Vorn::SetLogHook(CaptureLog);
    }
    void TearDown() override {
        // The timers stop while the hook is still in place, so an error from a late callback still
        // goes to CaptureLog.
        manager.Stop();
        Vorn::SetLogHook(nullptr);
    }

    std::shared_ptr<Vorn::TimerSystem> timers = std::make_shared<Vorn::TimerSystem>();
    Vorn::SubsystemManager manager;
    Vorn::MemoryConfiguration configuration;
};

TEST_F(TimerSystemTest, CallsBeforeInitializeAndAfterStopDoNothing) {
    std::atomic<int> runs{0};
    timers->AddTimer(
        "t", [&runs] { ++runs; }, 1h, 0ns, false);
    EXPECT_FALSE(timers->AddAbsoluteTimer(
        "a", [&runs] { ++runs; }, InThePast()));
    EXPECT_EQ(timers->GetRelativeTimer(), nullptr);

    manager.Initialize(configuration);
    EXPECT_STREQ(timers->Name(), "TimerSystem");
    EXPECT_EQ(manager.FindSubsystem("TimerSystem"), timers);
    // An hour's delay keeps the timer queued, so the count can be checked without the callback
    // running first.
    timers->ReplaceTimer(
        "t", [&runs] { ++runs; }, 1h, true, false);
    EXPECT_EQ(timers->GetRelativeTimer()->QueuedCount(), 1u);

    manager.Stop();
    EXPECT_EQ(timers->GetRelativeTimer()->QueuedCount(), 0u);
    timers->AddTimer(
        "t", [&runs] { ++runs; }, 1h, true, false);
    // This time is already past, so a timer wrongly accepted here would be due at once and could
    // raise runs above 0.
    EXPECT_FALSE(timers->ReplaceAbsoluteTimer(
        "a", [&runs] { ++runs; }, InThePast()));
    EXPECT_EQ(timers->GetRelativeTimer()->QueuedCount(), 0u);
    EXPECT_EQ(timers->GetAbsoluteTimer()->QueuedCount(), 0u);
    EXPECT_FALSE(timers->GetRelativeTimer()->IsRunning());
    EXPECT_EQ(runs, 0);
}

TEST_F(TimerSystemTest, ThrowingCallbacksAreLoggedAndTheTimersGoOn) {
    manager.Initialize(configuration);
    timers->AddTimer(
        "boom", [] { throw std::runtime_error("relative boom"); }, 0ns, true, false);
    // Waiting for the first error before adding the absolute timer fixes the order of the two
    // records compared below.
    ASSERT_TRUE(logged.WaitFor(kSafetyNet));
    EXPECT_TRUE(timers->AddAbsoluteTimer(
        "bang", [] { throw std::runtime_error("absolute bang"); }, InThePast()));
    ASSERT_TRUE(logged.WaitFor(kSafetyNet));

    // A callback run by the relative timer after its earlier one threw shows that the exception
    // did not end it.
    Vorn::Event ranAfter;
    timers->AddTimer(
        "after", [&ranAfter] { ranAfter.Set(); }, 0ns, true, false);
    ASSERT_TRUE(ranAfter.WaitFor(kSafetyNet));
    std::lock_guard<std::mutex> hold(logLock);
    EXPECT_EQ(logLines,
              (std::vector<std::string>{"3 TimerSystem-relative exception:relative boom",
                                        "3 TimerSystem-absolute exception:absolute bang"}));
}

TEST_F(TimerSystemTest, ACallbackMayReplaceItsOwnTimerThroughTheComponent) {
    manager.Initialize(configuration);
    std::atomic<int> runs{0};
    Vorn::Event thirdRun;
    // A named std::function, captured by reference, lets the callback pass itself on again. It has
    // to outlive every queued run.
    std::function<void()> again = [&] {
        // Runs 1 and 2 each queue the next one; run 3 sets the event and returns without queueing,
        // so the count stays at 3.
        if (++runs == 3) {
            thirdRun.Set();
            return;
        }
        timers->ReplaceTimer("self", again, 0ns, true, false);
    };
    Vorn::Component::Timer& component = *timers;
    component.ReplaceTimer("self", again, 0ns, true, false);
    ASSERT_TRUE(thirdRun.WaitFor(kSafetyNet));
    EXPECT_EQ(runs, 3);
}

}  // namespace
