#pragma once

#include <cstddef>

// Sends reports one at a time and prints the p50, p99 and maximum time to the callback.
void RunReportLatency(std::size_t reports);
