/*
 * Keeps the records that the process-wide log hook hands to Capture in one list for the whole
 * process. recordsMutex guards that list, so logging threads and a reading test do not collide.
 */
#include "vorn/update_server/log_capture.h"

#include <mutex>

#include "vorn/application/log_hook.h"

namespace Vorn::Testing {
namespace {

std::mutex recordsMutex;
std::vector<std::pair<int, std::string>> records;

void Capture(const char*, int, const char* function, int level, const char* text) {
    std::lock_guard<std::mutex> lock(recordsMutex);
    records.emplace_back(level, std::string(function) + ": " + text);
}

}  // namespace

LogCapture::LogCapture() {
    {
        std::lock_guard<std::mutex> lock(recordsMutex);
        // The list outlives each LogCapture, so it is emptied before the hook is set; otherwise
        // records of an earlier capture would show up in this one.
        records.clear();
    }
    Vorn::SetLogHook(&Capture);
}

LogCapture::~LogCapture() {
    Vorn::SetLogHook(nullptr);
}

std::vector<std::string> LogCapture::Records() const {
    std::lock_guard<std::mutex> lock(recordsMutex);
    std::vector<std::string> lines;
    for (const auto& [level, text] : records)
        lines.push_back(std::to_string(level) + " " + text);
    return lines;
}

bool LogCapture::Has(int level, const std::string& text) const {
    std::lock_guard<std::mutex> lock(recordsMutex);
    for (const auto& record : records) {
        // The text searched is "<function>: <text>", so a function name matches too.
        if (record.first == level && record.second.find(text) != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace Vorn::Testing
