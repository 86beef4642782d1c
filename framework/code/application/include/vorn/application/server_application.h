#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vorn/application/application.h"

namespace Vorn {

struct ServerApplicationState;

// What a session-change control request carries: the record's size and the session's id.
struct SessionNotification {
    uint32_t size = sizeof(SessionNotification);
    uint32_t sessionId = 0;
};

// The application of a program that can also run as a service of the machine. One executable is
// the service (/winService, run by systemd as a Type=notify unit), its installer
// (/registerService, which writes the unit), its remover (/unregisterService) and, without those
// options, an ordinary foreground program. The service options:
//   /winService /registerService /unregisterService /serviceName:NAME /displayName:TEXT
//   /description:TEXT /startup:auto|manual|autodelay /guardInterval:SECONDS /force
//
// As a service it reports its state to systemd (READY once Init and Start succeeded, STOPPING
// when it stops, a STATUS line throughout) and takes its control requests as signals (see
// vorn/service_host/service_control_loop.h): SIGTERM stops it.
class ServerApplication : public Application {
public:
    // Empty names take defaults: the service name the application's name, the display name the
    // service name.
    ServerApplication(const std::string& serviceName, const std::string& displayName,
                      const std::string& description);
    ~ServerApplication() override;

    using Application::Run;
    // Exit codes: 0, or the service's exit code, once a service run ends; 69 when /winService is
    // given outside the service manager; 70 when registration or removal fails; otherwise the
    // foreground run's.
    int Run(const std::vector<std::string>& args) override;
    void RegisterOptions(OptionSet& options) override;

    // Control hooks, called on the main thread while the service runs.
    virtual uint32_t OnHardwareProfileChange(uint32_t eventType, void* eventData);
    virtual void OnServicePause();
    virtual void OnServiceContinue();
    virtual void OnServiceStop();
    virtual void OnServicePreShutdown();
    virtual void OnServiceShutdown();
    virtual void OnSessionChange(uint32_t eventType, uint32_t sessionId);
    virtual void OnCustomControl(uint32_t control);

    void DetectService();
    // Runs the service: the life cycle on the thread "ServiceMain", the control requests on the
    // calling thread, until the life cycle ends. False at once outside the service manager.
    bool RunDispatcher();
    void ServiceMain(const std::vector<std::string>& startParameters);
    int RunService(const std::vector<std::string>& startParameters);
    // Maps a control request onto the hooks and the service state; context is the application.
    // The result is 0, or the hardware-profile hook's result.
    static uint32_t ServiceControlHandler(uint32_t control, uint32_t eventType, void* eventData,
                                          void* context);
    // Throw SystemException on failure.
    void RegisterService(bool force);
    void UnregisterService();

private:
    void ReportServiceState(uint32_t state);
    void ReportUnknownOptions();
    void LogServiceEvent(const char* text);

    std::unique_ptr<ServerApplicationState> serviceState_;
};

}  // namespace Vorn
