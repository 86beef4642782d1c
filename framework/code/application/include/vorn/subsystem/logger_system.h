#pragma once

#include <string>

#include "vorn/component/logger.h"
#include "vorn/subsystem/subsystem.h"

namespace Vorn {

// The logging library's entry points as the logger subsystem calls them; tests pass their own.
struct LoggerEntryPoints {
    int (*initLogger)(const std::string& name, const std::string& folder,
                      const unsigned int& totalSizeMiB, const unsigned int& fileSizeMiB);
    void (*releaseLogger)();
    LogHook qlogHappened;

    // InitLogger, ReleaseLogger and QlogHappened of the program log.
    static LoggerEntryPoints ProgramLog();
};

// Starts the program log from the configuration ("log.path", "log.name", "log.maxsize" and
// "log.filesize") and ends it. Initialize reports false when the log could not be started.
class LoggerSystem : public Subsystem, public Component::Logger {
public:
    LoggerSystem();
    explicit LoggerSystem(const LoggerEntryPoints& entryPoints);

    const char* Name() const override;
    LogHook QlogHappened() override;

protected:
    bool Initialize(Configuration& configuration) override;
    void Uninitialize() override;

private:
    LoggerEntryPoints entryPoints_;
    bool initialized_ = false;
    bool loggerStarted_ = false;
    std::string eventSource_;
};

}  // namespace Vorn
