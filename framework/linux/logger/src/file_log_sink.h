#pragma once

#include <glog/logging.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include "size_capped_log_files.h"

namespace Vorn::Platform {

// What QlogHappened knows of a record beyond glog's own fields. It is handed to the sink through
// the calling thread, since glog calls its sinks synchronously on the thread that logs.
struct RecordContext {
    const char* function;
    int level;
};

// Sets the calling thread's record context for the lifetime of this object.
class ScopedRecordContext {
public:
    explicit ScopedRecordContext(const RecordContext& context);
    ~ScopedRecordContext();
    ScopedRecordContext(const ScopedRecordContext&) = delete;
    ScopedRecordContext& operator=(const ScopedRecordContext&) = delete;

private:
    const RecordContext* previous_;
};

// Receives every glog record and writes it, one line each, to the size-capped files:
//   2026-12-14 14:30:00.123456 INFO 4711 loader.cpp:42 Vorn::Loader::Load] the text
class FileLogSink : public google::LogSink {
public:
    FileLogSink(const std::string& name, const std::filesystem::path& folder,
                std::uint64_t totalLimit, std::uint64_t fileLimit);

    int Open();
    void send(google::LogSeverity severity, const char* fullFileName, const char* baseFileName,
              int line, const google::LogMessageTime& time, const char* message,
              std::size_t messageLength) override;

    std::filesystem::path CurrentFile();

private:
    std::mutex lock_;
    SizeCappedLogFiles files_;
};

}  // namespace Vorn::Platform
