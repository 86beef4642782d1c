#pragma once

#include <chrono>
#include <vector>

namespace Bench {

// How late (milliseconds; negative: early) each call of a periodic timer came against its grid
// point, over `duration`.
std::vector<double> VornTimerLateness(std::chrono::milliseconds interval,
                                      std::chrono::milliseconds duration);
std::vector<double> PocoTimerLateness(std::chrono::milliseconds interval,
                                      std::chrono::milliseconds duration);

}  // namespace Bench
