#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <mutex>

#include "file_log_sink.h"
#include "vorn/logger/logger.h"

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// The one running log of the process. glog itself keeps a sink from being removed while it writes
// a record to it; the flag only spares records the work of formatting when no log runs. The lock
// orders starts and ends of the log among themselves.
struct RunningLog {
    std::mutex lock;
    std::unique_ptr<Vorn::Platform::FileLogSink> sink;
    std::atomic<bool> running{false};
};

RunningLog& TheLog() {
    static RunningLog log;
    return log;
}

google::LogSeverity SeverityOf(int level) {
    if (level >= 3) {
        return google::GLOG_ERROR;
    }
    return level == 2 ? google::GLOG_WARNING : google::GLOG_INFO;
}

// glog keeps the program name it is given, so it must outlive every later record.
void StartGlogOnce(const std::string& name) {
    if (google::IsGoogleLoggingInitialized()) {
        return;
    }
    static const std::string programName = name;
    google::InitGoogleLogging(programName.c_str());
    // Our sink writes the files; glog's own files would ignore the size limits.
    for (int severity = 0; severity < google::NUM_SEVERITIES; ++severity) {
        google::SetLogDestination(severity, "");
    }
}

}  // namespace

int InitLogger(const std::string& name, const std::string& folder, const unsigned int& totalSizeMiB,
               const unsigned int& fileSizeMiB) {
    if (name.empty() || name.find('/') != std::string::npos) {
        return EINVAL;
    }
    RunningLog& log = TheLog();
    std::lock_guard<std::mutex> guard(log.lock);
    if (log.sink) {
        return EALREADY;
    }
    auto sink = std::make_unique<Vorn::Platform::FileLogSink>(
        name, std::filesystem::path(folder), totalSizeMiB * kMiB, fileSizeMiB * kMiB);
    if (const int error = sink->Open(); error != 0) {
        return error;
    }
    StartGlogOnce(name);
    google::AddLogSink(sink.get());
    log.sink = std::move(sink);
    log.running = true;
    return 0;
}

void ReleaseLogger() {
    RunningLog& log = TheLog();
    std::lock_guard<std::mutex> guard(log.lock);
    log.running = false;
    if (log.sink) {
        google::RemoveLogSink(log.sink.get());
        log.sink.reset();
    }
}

extern "C" void QlogHappened(const char* sourceFile, int line, const char* function, int level,
                             const char* text) {
    RunningLog& log = TheLog();
    if (!log.running) {
        return;
    }
    const Vorn::Platform::RecordContext context{function, level};
    Vorn::Platform::ScopedRecordContext scope(context);
    google::LogMessage(sourceFile != nullptr ? sourceFile : "", line, SeverityOf(level)).stream()
        << (text != nullptr ? text : "");
}
