#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace Vorn::BleRig {

// Waits until the condition holds; BlueZ's signals reach the code under test on another thread.
// The limit is a safety net against a hung test, not a measure of anything.
inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace Vorn::BleRig
