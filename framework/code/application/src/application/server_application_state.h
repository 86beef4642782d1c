#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "vorn/service_host/service_control_loop.h"
#include "vorn/service_host/service_notifier.h"

namespace Vorn {

// The service side of a ServerApplication.
struct ServerApplicationState {
    bool winService = false;
    int32_t serviceAction = 0;  // 0 none, 1 register, 2 unregister
    std::string displayName;
    std::string serviceName;
    std::string description;
    int32_t startup = 1;  // 0 auto, 1 manual, 2 autodelay
    uint64_t guardInterval = 0;
    bool force = false;
    // Written by the life-cycle thread and the control thread.
    std::atomic<uint32_t> currentState{0};
    std::atomic<uint32_t> serviceExitCode{0};
    const bool detectByParent = true;
    Platform::ServiceControlLoop controlLoop;
};

}  // namespace Vorn
