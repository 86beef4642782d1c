#include "vorn/subsystem/logger_system.h"

#include "subsystem/event_source.h"
#include "vorn/config/configuration.h"
#include "vorn/logger/logger.h"
#include "vorn/string/file_util.h"
#include "vorn/string/text_conversion.h"
#include "vorn/system/win_service.h"

namespace Vorn {

namespace Component {
Logger::~Logger() = default;
}  // namespace Component

namespace {

constexpr const char* kInitializeFunction = "Vorn::LoggerSystem::Initialize";

// File names on Linux are bytes: text the locale's character set cannot hold stays UTF-8.
std::string ToFileSystemText(const std::string& utf8) {
    std::string ansi;
    return Utf8ToAnsi(utf8, ansi) ? ansi : utf8;
}

}  // namespace

LoggerEntryPoints LoggerEntryPoints::ProgramLog() {
    return {&::InitLogger, &::ReleaseLogger, &::QlogHappened};
}

LoggerSystem::LoggerSystem() : LoggerSystem(LoggerEntryPoints::ProgramLog()) {}

LoggerSystem::LoggerSystem(const LoggerEntryPoints& entryPoints) : entryPoints_(entryPoints) {}

const char* LoggerSystem::Name() const {
    return "LoggerSystem";
}

LogHook LoggerSystem::QlogHappened() {
    return entryPoints_.qlogHappened;
}

bool LoggerSystem::Initialize(Configuration& configuration) {
    if (initialized_) {
        return true;
    }
    initialized_ = true;
    // The log tells what the user said and ran: its folder is private from the start (the logger
    // narrows one that is open to others); a failure shows in InitLogger.
    EnsurePrivateDirectory(configuration.GetString("log.path"));

    const std::string name = configuration.GetString("log.name");
    const std::string path = configuration.GetString("log.path");
    const unsigned int totalSize = configuration.GetUInt("log.maxsize");
    const unsigned int fileSize = configuration.GetUInt("log.filesize");
    configuration.GetBool("log.disable-debug-stderr", false);  // read; nothing to switch yet
    eventSource_ = configuration.GetString("application.basename", "");

    const int result = entryPoints_.initLogger(ToFileSystemText(name), ToFileSystemText(path),
                                               totalSize, fileSize);
    loggerStarted_ = result == 0;
    if (!loggerStarted_) {
        WriteEventLog(eventSource_, 0, "Vorn log init failed, code:" + std::to_string(result), 3);
        return false;
    }
    const std::string record = "log Initialize:" + configuration.GetString("log.path");
    entryPoints_.qlogHappened(__FILE__, __LINE__, kInitializeFunction, LogInfo, record.c_str());
    WriteEventLog(eventSource_, 0, "Vorn log init", 1);
    return true;
}

void LoggerSystem::Uninitialize() {
    if (loggerStarted_) {
        entryPoints_.releaseLogger();
        loggerStarted_ = false;
    }
    WriteEventLog(ApplicationEventSource(eventSource_), 0, "Vorn log uninit", 1);
}

}  // namespace Vorn
