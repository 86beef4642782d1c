/*
 * Turns each glog record into one text line and appends it to the size-capped files. What glog's
 * own fields cannot carry, the function name and the finer level, travels through a thread-local
 * pointer that a scope object sets before the logging call and that send reads on the same thread.
 * One mutex guards the files against concurrent callers.
 */
#include "file_log_sink.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

namespace Vorn::Platform {
namespace {

thread_local const RecordContext* currentContext = nullptr;

// A context level of 0 or below wins over the glog severity, which has no value for debug records.
const char* SeverityName(google::LogSeverity severity, const RecordContext* context) {
    if (context != nullptr && context->level <= 0) {
        return "DEBUG";
    }
    switch (severity) {
        case google::GLOG_INFO:
            return "INFO";
        case google::GLOG_WARNING:
            return "WARNING";
        case google::GLOG_ERROR:
            return "ERROR";
        default:
            return "FATAL";
    }
}

std::string RecordPrefix(google::LogSeverity severity, const char* baseFileName, int line,
                         const google::LogMessageTime& time) {
    char prefix[160] = {};
    // The time fields count years from 1900 and months from 0, so 126 and 11 print as 2026-12.
    std::snprintf(prefix, sizeof prefix, "%04d-%02d-%02d %02d:%02d:%02d.%06d %s %ld %s:%d",
                  time.year() + 1900, time.month() + 1, time.day(), time.hour(), time.min(),
                  time.sec(), static_cast<int>(time.usec()), SeverityName(severity, currentContext),
                  static_cast<long>(::syscall(SYS_gettid)), baseFileName, line);
    return prefix;
}

}  // namespace

// Only the address is kept, so `context` must outlive this object; the earlier pointer is saved so
// that scopes can nest.
ScopedRecordContext::ScopedRecordContext(const RecordContext& context) : previous_(currentContext) {
    currentContext = &context;
}

ScopedRecordContext::~ScopedRecordContext() {
    currentContext = previous_;
}

FileLogSink::FileLogSink(const std::string& name, const std::filesystem::path& folder,
                         std::uint64_t totalLimit, std::uint64_t fileLimit)
    : files_(name, folder, totalLimit, fileLimit) {}

int FileLogSink::Open() {
    std::lock_guard<std::mutex> guard(lock_);
    return files_.Open();
}

std::filesystem::path FileLogSink::CurrentFile() {
    std::lock_guard<std::mutex> guard(lock_);
    return files_.CurrentFile();
}

void FileLogSink::send(google::LogSeverity severity, const char* fullFileName,
                       const char* baseFileName, int line, const google::LogMessageTime& time,
                       const char* message, std::size_t messageLength) {
    std::string record = RecordPrefix(severity, baseFileName, line, time);
    // Records logged without a context, or with an empty function name, go straight from the line
    // number to the bracket.
    if (currentContext != nullptr && currentContext->function != nullptr &&
        currentContext->function[0] != '\0') {
        record += ' ';
        record += currentContext->function;
    }
    record += "] ";
    record.append(message, messageLength);
    record += '\n';
    // The line is complete before the lock is taken, so threads wait only for the file write and
    // lines never interleave.
    std::lock_guard<std::mutex> guard(lock_);
    files_.Write(record);
}

}  // namespace Vorn::Platform
