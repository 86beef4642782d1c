#include "libs/common/utils/spin_wait.h"

#include <chrono>
#include <thread>

namespace libs::common::utils {

namespace {

// Sleeping may overshoot by about a scheduler tick; the last stretch is waited out by yielding.
constexpr std::chrono::microseconds kYieldStretch{2000};

}  // namespace

void SpinWaitMicroseconds(int64_t microseconds) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::microseconds(microseconds);
    for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
        const auto left = deadline - now;
        if (left > kYieldStretch) {
            std::this_thread::sleep_for(left - kYieldStretch);
        } else {
            std::this_thread::yield();
        }
    }
}

}  // namespace libs::common::utils
