#pragma once

#include <sstream>
#include <string>

namespace Vorn {

// Levels of framework log records.
enum LogLevel : int {
    LogDetail = 0,
    LogInfo = 1,
    LogFailure = 2,  // a failure that the program survives
    LogError = 3,    // an error or a caught exception
};

// The process-wide log hook: where framework records go, the logging library's record entry point
// once the application's Init has set it. Null at start; records made before it is set are dropped.
using LogHook = void (*)(const char* sourceFile, int line, const char* function, int level,
                         const char* text);

void SetLogHook(LogHook hook);
LogHook GetLogHook();

// One framework log record: it takes the hook when it is made, collects text through Stream, and
// hands the text to the hook once when it is destroyed; with no hook set the record is dropped.
class HookLogRecord {
public:
    HookLogRecord(const char* sourceFile, int line, const char* function, int level);
    HookLogRecord(const HookLogRecord&) = delete;
    HookLogRecord& operator=(const HookLogRecord&) = delete;
    ~HookLogRecord();

    std::ostream& Stream() { return text_; }

private:
    LogHook hook_;
    const char* sourceFile_;
    int line_;
    const char* function_;
    int level_;
    std::ostringstream text_;
};

}  // namespace Vorn

// Writes one framework record: VORN_HOOK_LOG("Vorn::Thing::Do", Vorn::LogInfo) << "text";
#define VORN_HOOK_LOG(function, level) \
    ::Vorn::HookLogRecord(__FILE__, __LINE__, function, level).Stream()
