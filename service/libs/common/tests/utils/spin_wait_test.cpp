/*
 * Checks that the wait lasts at least the time asked and that a long one sleeps instead of
 * spinning.
 */
#include "libs/common/utils/spin_wait.h"

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>

namespace {

// Counts the calling thread alone, so work in other threads does not disturb the comparison.
double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

TEST(SpinWaitTest, WaitsAtLeastTheTimeAskedWithoutKeepingACoreBusy) {
    for (const int64_t microseconds : {0L, 150L, 3000L, 200000L}) {
        const double cpuBefore = ThreadCpuSeconds();
        const auto before = std::chrono::steady_clock::now();
        libs::common::utils::SpinWaitMicroseconds(microseconds);
        const auto waited = std::chrono::steady_clock::now() - before;
        EXPECT_GE(waited, std::chrono::microseconds(microseconds)) << microseconds;
        // Short waits are too brief to judge; for 200000 microseconds the limit is 0.1 seconds of
        // processor time.
        if (microseconds >= 200000) {
            // A busy loop would use about the whole wait; sleeping uses a small part of it.
            EXPECT_LT(ThreadCpuSeconds() - cpuBefore,
                      0.5 * static_cast<double>(microseconds) / 1e6);
        }
    }
}

}  // namespace
