/*
 * Records an event in syslog and, when VORN_EVENTLOG_FILE names a file, also as a tab-separated
 * line there. WriteEventLog sends to syslog first, so an event reaches it even if the file cannot
 * be written. The returned bool reports only on the file and on an empty source, since syslog
 * gives no result.
 */
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <mutex>

#include "vorn/system/win_service.h"

namespace Vorn {
namespace {

// Levels other than 2 and 3 count as information, here and in SyslogPriority; the two mappings
// must stay in step.
const char* TypeName(std::int32_t level) {
    return level == 2 ? "warning" : level == 3 ? "error" : "information";
}

int SyslogPriority(std::int32_t level) {
    return level == 2 ? LOG_WARNING : level == 3 ? LOG_ERR : LOG_INFO;
}

// Keeps one event on one line of the file.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            // The backslash is escaped too, so that a line break becomes \n while a literal
            // backslash followed by n becomes \\n, and a reader can tell them apart.
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out;
}

void WriteToSyslog(const std::string& source, const std::string& message, std::int32_t level) {
    // openlog's identity is process-wide: one event at a time.
    static std::mutex syslogLock;
    std::lock_guard<std::mutex> guard(syslogLock);
    openlog(source.c_str(), LOG_PID | LOG_NDELAY, LOG_DAEMON);
    // The message goes in as an argument, never as the format, so a percent sign in it stays plain
    // text.
    syslog(SyslogPriority(level), "%s", message.c_str());
    closelog();
}

bool AppendToFile(const char* file, const std::string& source, std::uint32_t eventId,
                  const std::string& message, std::int32_t level) {
    char time[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%SZ", &utc);
    const std::string line = std::string(time) + "\t" + Escaped(source) + "\t" +
                             std::to_string(getpid()) + "\t" + TypeName(level) + "\t" +
                             std::to_string(eventId) + "\t" + Escaped(message) + "\n";
    // The mode applies only when the file is created: owner read and write, no access for others.
    const int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // One write with O_APPEND: lines of several processes never mix.
    const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    // A short write counts as failure, though the part already written stays in the file.
    close(fd);
    return written;
}

}  // namespace

bool WriteEventLog(const std::string& source, std::uint32_t eventId, const std::string& message,
                   std::int32_t level) {
    if (source.empty()) {
        return false;
    }
    WriteToSyslog(source, message, level);
    const char* file = std::getenv("VORN_EVENTLOG_FILE");
    if (file != nullptr && file[0] != '\0') {
        return AppendToFile(file, source, eventId, message, level);
    }
    return true;
}

}  // namespace Vorn
