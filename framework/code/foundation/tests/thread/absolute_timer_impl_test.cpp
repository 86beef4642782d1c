/*
 * Checks a timer that runs tasks at a calendar time: what it accepts, when it starts, and how it
 * splits a long wait into shorter sleeps. The wait planning is tested as a pure calculation, so no
 * test has to sit through a real delay.
 */
#include "vorn/thread/absolute_timer_impl.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using namespace std::chrono_literals;

// std::tm counts years from 1900 and months from 0, so 2000-01-01 becomes year 100, month 0. A
// tm_isdst of -1 leaves daylight saving for the library to work out.
std::tm Calendar(int year, int month, int day, int hour = 12) {
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_isdst = -1;
    return time;
}

TEST(AbsoluteTimerImpl, ATimeInThePastRunsAtOnce) {
    Vorn::AbsoluteTimerImpl engine;
    std::promise<void> ran;
    EXPECT_TRUE(engine.AddAbsoluteTask(
        "past", [&] { ran.set_value(); }, Calendar(2000, 1, 1)));
    EXPECT_EQ(ran.get_future().wait_for(30s), std::future_status::ready);
}

TEST(AbsoluteTimerImpl, TimesOutsideTheRangeAreRefused) {
    Vorn::AbsoluteTimerImpl engine;
    EXPECT_FALSE(engine.AddAbsoluteTask("a", nullptr, Calendar(1969, 6, 1)));
    EXPECT_FALSE(engine.AddAbsoluteTask("b", nullptr, Calendar(1900, 1, 1)));
    EXPECT_FALSE(engine.AddAbsoluteTask("c", nullptr, Calendar(3001, 6, 1)));
    EXPECT_EQ(engine.QueuedCount(), 0u);
    EXPECT_FALSE(engine.IsRunning());
    // This null task is accepted, so the refusals above come from the dates and not from the
    // missing function.
    EXPECT_TRUE(engine.AddAbsoluteTask("d", nullptr, Calendar(2999, 6, 1)));
    EXPECT_EQ(engine.QueuedCount(), 1u);
}

TEST(AbsoluteTimerImpl, WaitsATenthOfTheRemainingTimeUntilTheLastSecond) {
    struct Case {
        std::int64_t remainingTicks;
        std::chrono::nanoseconds sleep;
        bool due;
    };
    // A tick is 100 ns. Two hours are 72,000,000,000 ticks, and a tenth of that is 12 minutes.
    // Below 10,000,000 ticks the whole remainder is slept and the task is then due. A tenth of the
    // largest tick count exceeds 64-bit nanoseconds, so the sleep is capped.
    const Case cases[] = {
        {2LL * 3600 * 10000000, 12min, false},  // two hours ahead
        {10000000, 100ms, false},               // exactly one second
        {9999999, 999999900ns, true},           // just under one second
        {0, 0ns, true},
        {-5, 0ns, true},
        {std::numeric_limits<std::int64_t>::max(), std::chrono::nanoseconds::max(), false},
    };
    for (const auto& c : cases) {
        const auto step = Vorn::AbsoluteTimerImpl::PlanWait(c.remainingTicks);
        EXPECT_EQ(step.sleep, c.sleep) << c.remainingTicks;
        EXPECT_EQ(step.dueWhenElapsed, c.due) << c.remainingTicks;
    }
}

}  // namespace
