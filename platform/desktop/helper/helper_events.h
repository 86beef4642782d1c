#pragma once

#include <sstream>
#include <string>

namespace Vorn {
namespace Desktop {
namespace Helper {

// What the helper tells the program of its own accord, on its events channel (descriptor 4),
// from any of its threads: one message at a time, each given at most a second (a program that
// does not read them any more has gone, and its lines are dropped).
void SendEvent(char kind, const std::string& text);

// A line for the program's log, which the program writes as the helper's own (escaped, cut and
// rationed). The helper logs what the program should know: once per outage, not per attempt.
enum class LogLevel : char { Detail = '0', Info = '1', Failure = '2' };
void Log(LogLevel level, const std::string& text);

// HELPER_LOG(Failure) << "the display " << name << " went away";
class LogLine {
public:
    explicit LogLine(LogLevel level) : level_(level) {}
    ~LogLine() { Log(level_, text_.str()); }
    LogLine(const LogLine&) = delete;
    LogLine& operator=(const LogLine&) = delete;
    std::ostringstream& Stream() { return text_; }

private:
    LogLevel level_;
    std::ostringstream text_;
};

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn

#define HELPER_LOG(level) \
    ::Vorn::Desktop::Helper::LogLine(::Vorn::Desktop::Helper::LogLevel::level).Stream()
