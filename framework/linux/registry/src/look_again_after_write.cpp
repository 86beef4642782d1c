/*
 * Handles the time of one pending look, turning it into a deadline or a poll timeout.
 */
#include "vorn/registry/look_again_after_write.h"

#include <algorithm>
#include <limits>

namespace Vorn::Registry {

LookAgainAfterWrite::Clock::time_point LookAgainAfterWrite::Bound(
    Clock::time_point deadline) const {
    return due_ ? std::min(deadline, *due_) : deadline;
}

bool LookAgainAfterWrite::TakeDue(Clock::time_point now) {
    if (!due_ || now < *due_) {
        return false;
    }
    due_.reset();
    return true;
}

int LookAgainAfterWrite::PollTimeout(Clock::time_point now) const {
    if (!due_) {
        return -1;
    }
    if (*due_ <= now) {
        return 0;
    }
    // Rounded up: 0.4 ms left gives 1, where 0 would have poll return again and again before the
    // look is due.
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(*due_ - now).count();
    return static_cast<int>(
        std::min<decltype(milliseconds)>(milliseconds, std::numeric_limits<int>::max()));
}

}  // namespace Vorn::Registry
