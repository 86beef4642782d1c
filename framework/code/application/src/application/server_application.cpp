/*
 * Decides from the command line and the parent process how a server program runs: as a service, as
 * a one-time registration or removal, or in the foreground. Run processes the options first, since
 * their callbacks fill the service state that the later choice reads. DetectService can then still
 * switch to a service run. The hooks at the end do nothing by themselves and are called by the
 * service control handler.
 */
#include "vorn/application/server_application.h"

#include <iostream>

#include "server_application_state.h"
#include "vorn/config/layered_configuration.h"
#include "vorn/foundation/exception.h"
#include "vorn/string/string_util.h"
#include "vorn/system/environment.h"
#include "vorn/system/process.h"

namespace Vorn {

namespace {

constexpr int kDispatcherFailedExitCode = 69;
constexpr int kServiceActionFailedExitCode = 70;

// The service manager's own process, which starts every service.
bool IsServiceManagerProcess(const Process& process) {
    const std::string path = process.GetPath();
    // Name and process number alone are not enough: the executable must also be at one of the two
    // usual systemd paths.
    return process.GetId() == 1 && EqualsIgnoreCase(process.GetName(), "systemd") &&
           (EqualsIgnoreCase(path, "/usr/lib/systemd/systemd") ||
            EqualsIgnoreCase(path, "/lib/systemd/systemd"));
}

}  // namespace

ServerApplication::ServerApplication(const std::string& serviceName, const std::string& displayName,
                                     const std::string& description)
    : serviceState_(std::make_unique<ServerApplicationState>()) {
    // The display name falls back to the service name, so the service name has to be settled
    // first. With both empty, both become GetName(). Options may replace either one later.
    serviceState_->serviceName = serviceName.empty() ? GetName() : serviceName;
    serviceState_->displayName = displayName.empty() ? serviceState_->serviceName : displayName;
    serviceState_->description = description;
}

ServerApplication::~ServerApplication() = default;

int ServerApplication::Run(const std::vector<std::string>& args) {
    RegisterOptionHandles();
    WriteEvent(1, "Vorn RegisterOptionHandles");
    ProcessOptions(args);
    WriteEvent(1, "Vorn ProcessOptions");
    DetectService();
    WriteEvent(1, "Vorn DetectService");
    ReportUnknownOptions();

    // Tested before the registration action, so a service start wins if both were requested.
    if (serviceState_->winService) {
        if (!RunDispatcher()) {
            return kDispatcherFailedExitCode;
        }
        // The service manager learns of a failed run only from the exit status.
        return static_cast<int>(serviceState_->serviceExitCode.load());
    }
    // Registering and removing end the process here; RunMain is not reached.
    if (serviceState_->serviceAction == 1 || serviceState_->serviceAction == 2) {
        const bool registering = serviceState_->serviceAction == 1;
        try {
            if (registering) {
                RegisterService(serviceState_->force);
            } else {
                UnregisterService();
            }
            return 0;
        } catch (const FrameworkException& e) {
            WriteEvent(3, std::string(registering ? "Vorn RegisterService Exception:"
                                                  : "Vorn UnregisterService Exception:") +
                              e.what());
            std::cout << "Service Run Exception " << e.what() << std::endl;
            return kServiceActionFailedExitCode;
        }
    }
    // Only the foreground run watches console signals; a service run gets its controls from the
    // dispatcher's loop.
    WatchConsoleSignals();
    return RunMain();
}

void ServerApplication::DetectService() {
    // Looks for the exact word in the raw arguments, independent of the option callback that sets
    // the same flag.
    for (const std::string& word : GetArgs()) {
        if (word == "/winService") {
            serviceState_->winService = true;
        }
    }
    if (serviceState_->detectByParent && !serviceState_->winService) {
        const Process current = Process::GetCurrent();
        const auto parent = Process::FindById(current.GetParentId());
        // All four must hold: the parent exists, it is the service manager, the session is 0 and
        // the effective user is root. A program started from a shell fails the parent test and
        // stays in the foreground.
        if (parent && IsServiceManagerProcess(*parent) && Environment::GetCurrentSessionId() == 0 &&
            ::geteuid() == 0) {
            serviceState_->winService = true;
        }
    }
    if (serviceState_->winService) {
        // LogBasicInfo reads this key to call the program a Service instead of an Application.
        GetConfiguration()->SetBool("application.runAsService", true);
    }
}

// Option words that no option took reach Main; for a service program a word written like one of
// its options is more likely a mistyped option than an argument, so it is reported.
void ServerApplication::ReportUnknownOptions() {
    for (const std::string& word : GetRemainingArgs()) {
        // The service word is exempt because DetectService has already dealt with it. A mistyped
        // "/forse" is reported while "data.txt" is not, and in both cases the run goes on.
        if (StartsWith(word, "/") && word != "/winService") {
            WriteEvent(2, "Vorn Unknown Option:" + word);
            std::cerr << GetName() << ": unknown option " << word << std::endl;
        }
    }
}

// ServiceControlHandler passes this value on as its own result.
uint32_t ServerApplication::OnHardwareProfileChange(uint32_t, void*) {
    return 120;  // not implemented
}

// RunDispatcher's loop calls the control handler, and through it these hooks, while the life cycle
// runs on the ServiceMain thread. A hook that shares data with the life cycle needs its own
// locking.
void ServerApplication::OnServicePause() {}
void ServerApplication::OnServiceContinue() {}
void ServerApplication::OnServiceStop() {}
void ServerApplication::OnServicePreShutdown() {}
void ServerApplication::OnServiceShutdown() {}
void ServerApplication::OnSessionChange(uint32_t, uint32_t) {}
void ServerApplication::OnCustomControl(uint32_t) {}

}  // namespace Vorn
