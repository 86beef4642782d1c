/*
 * Polls a condition about every 2 ms until it holds or the limit has passed.
 */
#include "vorn/test_support/eventually.h"

#include <thread>

namespace Vorn::Testing {

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Tested before the clock, so even a limit of zero gets one try.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace Vorn::Testing
