/*
 * Exercises the relative and the absolute timer through their public calls, on real clocks and
 * real worker threads. A callback built by Ran stores its thread's name and sets an event; the
 * test waits on that event before it looks at the name or the queue. Tasks that must stay queued
 * are due an hour or more ahead, so queue counts can be checked without a race.
 */
#include "vorn/thread/relative_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

#include "vorn/thread/absolute_timer.h"
#include "vorn/thread/event.h"
#include "vorn/thread/thread_name.h"

namespace {

using namespace std::chrono_literals;

// Only a safety net: every wait below is normally released at once.
constexpr auto kSafetyNet = std::chrono::seconds(30);

// Records the thread a callback ran on and releases the test.
struct Ran {
    Vorn::Event event;
    std::mutex lock;
    std::string threadName;

    // The returned function keeps a pointer to this object, so each test declares its Ran before
    // the timer and the timer is destroyed first. The name is stored before the event is set, so a
    // released test finds it complete.
    std::function<void()> Callback() {
        return [this] {
            {
                std::lock_guard<std::mutex> hold(lock);
                threadName = Vorn::CurrentThreadName();
            }
            event.Set();
        };
    }
    std::string ThreadName() {
        std::lock_guard<std::mutex> hold(lock);
        return threadName;
    }
};

TEST(RelativeTimerTest, ReplacingTwiceLeavesOnePendingRun) {
    Vorn::RelativeTimer timer;
    int runs = 0;
    timer.ReplaceTimer(
        "poll", [&runs] { ++runs; }, 1h, true, false);
    timer.ReplaceTimer(
        "poll", [&runs] { ++runs; }, 1h, true, false);
    EXPECT_EQ(timer.QueuedCount(), 1u);
    // Neither an unknown name nor the empty one may disturb the queued task.
    timer.RemoveTimer("not-queued");
    timer.RemoveTimer("");
    EXPECT_EQ(timer.QueuedCount(), 1u);
    timer.RemoveTimer("poll");
    EXPECT_EQ(timer.QueuedCount(), 0u);
    EXPECT_EQ(runs, 0);
}

TEST(RelativeTimerTest, AZeroFirstDelayRunsAtOnceOnTheNamedWorker) {
    Ran ran;
    Vorn::RelativeTimer timer;
    timer.SetName("Poller");
    // An interval of one hour with a separate first delay of zero: the first run comes now, the
    // second long after the test.
    timer.AddTimer("tick", ran.Callback(), 1h, 0ns, false);
    ASSERT_TRUE(ran.event.WaitFor(kSafetyNet));
    EXPECT_EQ(ran.ThreadName(), "Poller-Timer");
    // Repeating: it stays queued for its next run.
    EXPECT_EQ(timer.QueuedCount(), 1u);
    timer.Stop();
    EXPECT_EQ(timer.QueuedCount(), 0u);
    EXPECT_FALSE(timer.IsRunning());
}

TEST(RelativeTimerTest, AnUnnamedTimersWorkerIsCalledTimer) {
    Ran ran;
    Vorn::RelativeTimer timer;
    timer.AddTimer("once", ran.Callback(), 0ns, true, false);
    ASSERT_TRUE(ran.event.WaitFor(kSafetyNet));
    EXPECT_EQ(ran.ThreadName(), "Timer");
}

TEST(RelativeTimerTest, AnIdleWorkerEndsAfterTheShortenedIdleTime) {
    Ran ran;
    Vorn::RelativeTimer timer;
    timer.SetIdleTimeout(1ms);
    timer.AddTimer("once", ran.Callback(), 0ns, true, false);
    ASSERT_TRUE(ran.event.WaitFor(kSafetyNet));
    // Polls up to a deadline, so a worker that stays alive fails the check below instead of
    // hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + kSafetyNet;
    while (timer.IsRunning() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(timer.IsRunning());
    timer.AddTimer("again", ran.Callback(), 0ns, true, false);
    ASSERT_TRUE(ran.event.WaitFor(kSafetyNet));
}

std::tm LocalTimeFromNow(std::time_t offsetSeconds) {
    // The offset is added before the conversion, so localtime_r takes care of midnight, month ends
    // and daylight saving.
    const std::time_t when = std::time(nullptr) + offsetSeconds;
    std::tm local{};
    localtime_r(&when, &local);
    return local;
}

TEST(AbsoluteTimerTest, APastTimeRunsAtOnceAndABadOneIsRefused) {
    Ran ran;
    Vorn::AbsoluteTimer timer;
    timer.SetName("Clock");
    EXPECT_TRUE(timer.AddTimer("past", ran.Callback(), LocalTimeFromNow(-3600)));
    ASSERT_TRUE(ran.event.WaitFor(kSafetyNet));
    EXPECT_EQ(ran.ThreadName(), "Clock-Timer");

    std::tm beforeEpoch{};
    beforeEpoch.tm_year = 1;  // 1901
    beforeEpoch.tm_mday = 1;
    EXPECT_FALSE(timer.AddTimer("ancient", ran.Callback(), beforeEpoch));
    EXPECT_TRUE(timer.ReplaceTimer("later", ran.Callback(), LocalTimeFromNow(3600)));
    EXPECT_TRUE(timer.ReplaceTimer("later", ran.Callback(), LocalTimeFromNow(7200)));
    // Only the second "later" is left: "past" left the queue when it ran, "ancient" was refused
    // and the first "later" was replaced.
    EXPECT_EQ(timer.QueuedCount(), 1u);
}

}  // namespace
