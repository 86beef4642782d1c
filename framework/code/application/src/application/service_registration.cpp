// Installing and removing the program as a service (a systemd unit).
#include "server_application_state.h"
#include "vorn/application/log_hook.h"
#include "vorn/application/server_application.h"
#include "vorn/foundation/exception.h"
#include "vorn/system/win_service.h"

#define VORN_SERVICE_LOG(function, level) \
    ::Vorn::HookLogRecord("server_application.cpp", __LINE__, function, level).Stream()

namespace Vorn {

namespace {

// Counterpart of StartupMode: 0 and 2 have their own types, and everything else, including the
// default of 1, means a manual start.
WinService::StartType StartTypeOf(int32_t startup) {
    switch (startup) {
        case 0:
            return WinService::Auto;
        case 2:
            return WinService::AutoDelayed;
        default:
            return WinService::Manual;
    }
}

}  // namespace

// Describes the service completely before anything is created, because the same object serves both
// Create and a possible Update.
void ServerApplication::RegisterService(bool force) {
    const ServerApplicationState& state = *serviceState_;
    WinService service(state.serviceName);
    service.SetDisplayName(state.displayName);
    service.SetDescription(state.description);
    std::string path = GetPath();
    // Quotes go around the path alone, before the option is added: /opt/my app/tool becomes
    // "/opt/my app/tool" /winService. Without them the space would split the path.
    if (path.find(' ') != std::string::npos) {
        path = "\"" + path + "\"";
    }
    // This word makes the installed program take the service branch in Run when it is started.
    service.SetBinaryPath(path + " /winService");
    service.SetStartType(StartTypeOf(state.startup));
    // An interval of 0 means none was given, so the restart delay is left unset.
    if (state.guardInterval != 0) {
        service.SetRestartDelay(static_cast<int64_t>(state.guardInterval));
    }
    // The machine's message bus is this system's RPC service.
    service.AddDependency("dbus");

    WinService::Result result = service.Create();
    // Only an already existing service is repaired, and only with force; any other failure keeps
    // its error for the check below.
    if (!result.second && force && result.first.value() == ServiceError::kServiceExists) {
        VORN_SERVICE_LOG("Vorn::ServerApplication::RegisterService", LogInfo)
            << "service:" << state.serviceName << " exist, will repair";
        result = service.Update();
    }
    // Covers both a failed Create and a failed Update, since the repair overwrites the result.
    if (!result.second) {
        WriteEvent(3, "Vorn RegisterService Fail:" + std::to_string(result.first.value()));
        VORN_THROW(SystemException, "can't register service:", state.serviceName,
                   result.first.value());
    }
    WriteEvent(1, "Vorn RegisterService Success");
    VORN_SERVICE_LOG("Vorn::ServerApplication::RegisterService", LogInfo)
        << "register service:" << state.serviceName << " success";
}

void ServerApplication::UnregisterService() {
    const ServerApplicationState& state = *serviceState_;
    WinService service;
    // The object starts without a name and Delete takes none, so Query has to find the service
    // first. An unknown name ends here with error value 0.
    if (!service.Query(state.serviceName)) {
        VORN_THROW(SystemException, "can't find service:", state.serviceName, 0);
    }
    const WinService::Result result = service.Delete();
    // The failure is written as an event before the throw; Run then turns a FrameworkException
    // into exit code 70.
    if (!result.second) {
        WriteEvent(3, "Vorn UnregisterService Fail:" + std::to_string(result.first.value()));
        VORN_THROW(SystemException, "can't unRegister service:", state.serviceName,
                   result.first.value());
    }
    WriteEvent(1, "Vorn UnregisterService Success");
    VORN_SERVICE_LOG("Vorn::ServerApplication::UnregisterService", LogInfo)
        << "unRegister service:" << state.serviceName << " success";
}

}  // namespace Vorn
