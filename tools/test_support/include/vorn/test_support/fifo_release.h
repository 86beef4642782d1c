#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace Vorn::Testing {

// Runs `work` and waits for it. True when it ended within `patience`. Otherwise it waits on one of
// the FIFOs (opened for reading, or reading one): each is then opened for writing, given a few
// bytes and closed, again and again until `work` ends, so that a test of code that must never
// wait on a FIFO fails instead of hanging; false then.
bool EndsWithoutAWriter(const std::function<void()>& work, const std::vector<std::string>& fifos,
                        std::chrono::milliseconds patience = std::chrono::seconds(10));

}  // namespace Vorn::Testing
