/*
 * Checks the pauses NextBusyPause gives under a limit of ten seconds: 100 us at first, 1 ms once 5
 * ms have passed, 10 ms from 100 ms on, and none at or past the limit.
 */
#include "busy_wait.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(BusyWaitTest, PausesGrowWithTheWaitAndEndAtTheLimit) {
    const microseconds limit = milliseconds(10000);
    struct Case {
        microseconds waited;
        std::optional<microseconds> pause;
    };
    // The waits sit on both sides of a step: 4999 us still gives the shortest pause, 5 ms the
    // next.
    const Case cases[] = {
        {microseconds(0), microseconds(100)},
        {microseconds(4999), microseconds(100)},
        {milliseconds(5), milliseconds(1)},
        {milliseconds(99), milliseconds(1)},
        {milliseconds(100), milliseconds(10)},
        {milliseconds(9000), milliseconds(10)},
        // The last pause ends at the limit, not past it.
        {limit - milliseconds(3), milliseconds(3)},
        {limit, std::nullopt},
        {limit + milliseconds(1), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Vorn::Registry::NextBusyPause(c.waited, limit), c.pause)
            << "after " << c.waited.count() << " us";
    }
}

}  // namespace
