/*
 * Checks the due-time arithmetic of single tasks, without an engine or a worker. Relative tasks
 * read a fake clock that the test sets by hand, so each expected value is exact in nanoseconds.
 * Absolute tasks count in ticks of 100 nanoseconds and are compared with the system clock.
 */
#include "vorn/thread/timer_task.h"

#include <gtest/gtest.h>

#include <limits>

#include "timer_test_support.h"

namespace {

using namespace TimerTesting;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

struct NextDueCase {
    const char* what;
    std::chrono::nanoseconds interval;
    bool fixedRate;
    std::chrono::nanoseconds callAt;  // clock reading when the next due time is computed
    std::int64_t expected;
};

// Every task starts at clock 0 and is first due at 100 ms.
TEST(RelativeTimerTask, NextDueTime) {
    // A fixed-rate task moves to the first grid point after both its old due time and the clock:
    // at 450 ms that is 500, at exactly 300 ms it is 400, and at 99.5 ms it is 200, so that the
    // run due at 100 is not repeated. Intervals of zero or less give the clock reading itself, and
    // sums past the 64-bit range stop at kMax.
    const NextDueCase cases[] = {
        {"fixed rate on time", 100ms, true, 100ms, 200000000},
        {"fixed rate skips missed periods", 100ms, true, 450ms, 500000000},
        {"fixed rate exactly on a grid point", 100ms, true, 300ms, 400000000},
        {"fixed rate called just early", 100ms, true, 99500us, 200000000},
        {"fixed delay counts from the call", 100ms, false, 450ms, 550000000},
        {"fixed rate, zero interval", 0ns, true, 450ms, 450000000},
        {"fixed delay, zero interval", 0ns, false, 450ms, 450000000},
        {"negative interval", -5ms, true, 450ms, 450000000},
        {"huge interval saturates", std::chrono::nanoseconds::max(), true, 100ms, kMax},
        {"huge fixed delay saturates", std::chrono::nanoseconds::max(), false, 100ms, kMax},
    };
    for (const auto& c : cases) {
        FakeClock clock;
        FakeClockTask task(clock, "t", nullptr, c.interval, 100ms, false, c.fixedRate);
        EXPECT_EQ(task.GetDueTime(), 100000000) << c.what;
        // Set only after the first due time was fixed from clock 0.
        clock.now = c.callAt.count();
        // The call also stores the new due time, which the next line reads back.
        EXPECT_EQ(task.NextDueTime(), c.expected) << c.what;
        EXPECT_EQ(task.GetDueTime(), c.expected) << c.what;
    }
}

TEST(RelativeTimerTask, FirstDueTimeAndFlags) {
    FakeClock clock;
    clock.now = 1000;
    // 1000 - 2000 gives -1000: a due time before the clock's zero is kept as it is.
    FakeClockTask oneShot(clock, "a", nullptr, 5ns, -2000ns, true, false);
    EXPECT_EQ(oneShot.GetDueTime(), -1000);
    EXPECT_FALSE(oneShot.IsRepeating());
    EXPECT_FALSE(oneShot.IsFixedRate());
    FakeClockTask farAway(clock, "b", nullptr, 5ns, std::chrono::nanoseconds::max(), false, true);
    EXPECT_EQ(farAway.GetDueTime(), kMax);
    EXPECT_TRUE(farAway.IsRepeating());
    EXPECT_TRUE(farAway.IsFixedRate());

    Vorn::RelativeTimerTask real("c", nullptr, 1s, false, false);
    // Now is read after the constructor read the clock, so at most the full second remains.
    EXPECT_GE(real.GetDueTime() - real.Now(), 0);
    EXPECT_LE(real.GetDueTime() - real.Now(), 1000000000);
}

TEST(TimerTask, RunSkipsAnEmptyCallbackAndCancelStopsNothingButTheFlag) {
    int calls = 0;
    Vorn::AbsoluteTimerTask task(
        "a", [&] { ++calls; }, 42);
    Vorn::AbsoluteTimerTask empty("b", nullptr, 42);
    task.Run();
    empty.Run();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(task.IsActive());
    task.Cancel();
    EXPECT_FALSE(task.IsActive());
    // A task that does not repeat has no next time and keeps its due time, cancelled or not.
    EXPECT_EQ(task.NextDueTime(), 42);
    EXPECT_EQ(task.GetName(), "a");
    EXPECT_FALSE(task.IsRepeating());
}

TEST(AbsoluteTimerTask, ClockCountsHundredNanosecondTicksSince1970) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    // Read after seconds, so the tick count cannot be behind it; 10000000 ticks make one second,
    // and the 60 allow for a slow run.
    const std::int64_t ticks = Vorn::AbsoluteTimerTask::SystemNow();
    EXPECT_GE(ticks / 10000000, seconds);
    EXPECT_LE(ticks / 10000000, seconds + 60);
}

}  // namespace
