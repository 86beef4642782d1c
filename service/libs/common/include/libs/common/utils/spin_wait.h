#pragma once

#include <cstdint>

namespace libs::common::utils {

// Returns once at least `microseconds` have passed on the monotonic clock. The thread sleeps
// for the bulk of the wait and only polls the clock for the last stretch, so a long wait does not
// keep a processor core busy.
void SpinWaitMicroseconds(int64_t microseconds);

}  // namespace libs::common::utils
