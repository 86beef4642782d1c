/*
 * Carries the settings of one service as public fields that can be read and filled in directly,
 * and declares the operations that work on them. A new record starts with manual start and a
 * process of its own.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vorn/system/win_service.h"

namespace Vorn {

class WinServiceImpl {
public:
    using StartType = WinService::StartType;
    using ServiceType = WinService::ServiceType;

    explicit WinServiceImpl(const std::string& serviceName) : name(serviceName) {}

    bool Query(const std::string& serviceName);
    WinService::Result Create();
    WinService::Result Update();
    WinService::Result Delete();

    std::string name;
    std::string displayName;
    std::string description;
    std::string binaryPath;
    std::int32_t startType = WinService::Manual;
    std::int32_t serviceType = WinService::OwnProcess;
    std::vector<std::string> dependencies;
    // Without a value no delay has been set, which is not the same as a delay of zero.
    std::optional<std::int64_t> restartDelay;

private:
    // 0 when every setting can be written into a unit, else the error number.
    int CheckSettings() const;
};

}  // namespace Vorn
