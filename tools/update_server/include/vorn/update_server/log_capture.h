#pragma once

#include <string>
#include <vector>

namespace Vorn::Testing {

// Collects the framework log records made while it exists (the process-wide log hook), so that a
// test of the update checks can see what they logged. One at a time.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Each record as "<level> <function>: <text>".
    std::vector<std::string> Records() const;
    // Whether a record of that level has the text in it.
    bool Has(int level, const std::string& text) const;
};

}  // namespace Vorn::Testing
