#include "vorn/system/this_thread.h"

#include <algorithm>
#include <thread>

namespace Vorn {
namespace ThisThread {

void SleepFor(std::chrono::seconds duration) {
    if (duration.count() <= 0) {
        return;
    }
    // Seconds beyond what milliseconds can count are clamped instead of wrapping around.
    constexpr auto kLongest =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::milliseconds::max());
    SleepFor(std::chrono::duration_cast<std::chrono::milliseconds>(std::min(duration, kLongest)));
}

void SleepFor(std::chrono::milliseconds duration) {
    if (duration.count() > 0) {
        std::this_thread::sleep_for(duration);
    }
}

}  // namespace ThisThread
}  // namespace Vorn
