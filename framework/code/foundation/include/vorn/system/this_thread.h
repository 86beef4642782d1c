#pragma once

#include <chrono>

namespace Vorn {
namespace ThisThread {

// Sleeps the calling thread. A negative duration does not sleep.
void SleepFor(std::chrono::seconds duration);
void SleepFor(std::chrono::milliseconds duration);

}  // namespace ThisThread
}  // namespace Vorn
