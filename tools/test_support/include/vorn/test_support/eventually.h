#pragma once

#include <chrono>
#include <functional>

namespace Vorn::Testing {

// Waits until the condition holds, for what the code under test reaches on threads or in
// processes of its own. The limit is a safety net against a hung test, not a measure of anything:
// a test never relies on it running out.
bool Eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace Vorn::Testing
