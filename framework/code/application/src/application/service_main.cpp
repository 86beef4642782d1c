// The service run: the life cycle on the "ServiceMain" thread, control requests on the main
// thread, and the state reported to the service manager.
#include <iostream>
#include <thread>

#include "server_application_state.h"
#include "vorn/application/global_application.h"
#include "vorn/application/log_hook.h"
#include "vorn/application/server_application.h"
#include "vorn/foundation/exception.h"
#include "vorn/thread/thread_name.h"

// The record is a temporary that lives until the end of the statement. Its destructor then hands
// the collected text to the log hook, or drops it if no hook is set.
#define VORN_SERVICE_LOG(function, level) \
    ::Vorn::HookLogRecord("server_application.cpp", __LINE__, function, level).Stream()

namespace Vorn {

namespace {

namespace Control = Platform::ServiceControl;
using Platform::ServiceState;

constexpr uint32_t kServiceFailedExitCode = 70;

uint32_t StateCode(ServiceState state) {
    return static_cast<uint32_t>(state);
}

}  // namespace

// Returns false only if the service could not be started at all. A service that ran and failed
// still gives true, and its result is in serviceExitCode.
bool ServerApplication::RunDispatcher() {
    WriteEvent(1, "Vorn StartServiceCtrlDispatcher");
    // Said on standard error, in one line: a run started by hand has neither the service
    // manager's journal nor a log yet.
    if (!Platform::ServiceNotifier::IsServiceManagerPresent()) {
        std::cerr << GetName() << ": /winService is the service manager's start, and systemd did "
                  << "not start this run (no NOTIFY_SOCKET): start the service with \"systemctl "
                  << "start " << serviceState_->serviceName
                  << "\", or run the program without /winService to try it by hand" << std::endl;
        return false;
    }
    // Set up before the ServiceMain thread exists, because a new thread inherits the signal mask
    // of its creator.
    if (!serviceState_->controlLoop.Block()) {
        std::cerr << GetName() << ": cannot set up the wait for the service manager's control "
                  << "signals" << std::endl;
        return false;
    }
    std::thread serviceMain([this] {
        try {
            ServiceMain({serviceState_->serviceName});
        } catch (...) {
            // ServiceMain reports its own failures; nothing may leave the thread.
        }
        // Stands outside the try block so that it runs after a failure too. Without it the control
        // loop on the main thread would go on waiting and the join below would not be reached.
        serviceState_->controlLoop.Finish();
    });
    // Occupies the calling thread until the ServiceMain thread finishes the loop. Controls are
    // handled one at a time, so a slow hook delays the next one.
    serviceState_->controlLoop.Run([this](uint32_t control) {
        try {
            ServiceControlHandler(control, 0, nullptr, this);
        } catch (...) {
            // A hook's failure must not end the control loop; the service goes on.
        }
    });
    serviceMain.join();
    return true;
}

void ServerApplication::ServiceMain(const std::vector<std::string>& startParameters) {
    SetCurrentThreadName("ServiceMain");
    // Works on the global application, not on this, so a ServerApplication must have been set as
    // global before the dispatcher starts.
    auto* application = dynamic_cast<ServerApplication*>(GetGlobalApplication());
    WriteEvent(1, "Vorn ServiceMain launcher");
    if (application == nullptr) {
        VORN_THROW(SystemException, "cannot register service control handler");
    }
    ServerApplicationState& state = *application->serviceState_;
    // Tells the service manager that the start is under way, before the potentially long
    // initialization in RunService.
    application->ReportServiceState(StateCode(ServiceState::StartPending));
    // The service runs once Init and Start have succeeded, not before; a failure on the way
    // ends the process with its exit code, after the failure has been reported.
    application->SetRunningCallback(
        [application] { application->ReportServiceState(StateCode(ServiceState::Running)); });
    application->SetFailureExitCallback([application](int exitCode) {
        // Stored before the report, because ReportServiceState reads the exit code when it sends
        // the state.
        application->serviceState_->serviceExitCode = static_cast<uint32_t>(exitCode);
        application->ReportServiceState(StateCode(ServiceState::Stopped));
    });
    try {
        // The run's result travels through the state back to Run. If RunMain returns 3, 3 is
        // stored, reported with Stopped and returned by Run as the exit status of the process.
        state.serviceExitCode = static_cast<uint32_t>(application->RunService(startParameters));
    } catch (const FrameworkException& e) {
        WriteEvent(3, std::string("Vorn ServiceMain Exception:") + e.what());
        VORN_SERVICE_LOG("Vorn::ServerApplication::ServiceMain", LogError)
            << "ServiceMain Exception" << e.what();
        // Replaces the initial 0, so that a run ended by an exception is not reported as a
        // success.
        state.serviceExitCode = kServiceFailedExitCode;
    } catch (...) {
        WriteEvent(3, "Vorn ServiceMain Unknow Exception:");
        VORN_SERVICE_LOG("Vorn::ServerApplication::ServiceMain", LogError)
            << "ServiceMain Exception";
        state.serviceExitCode = kServiceFailedExitCode;
    }
    // Reached after a normal return as well as after either handler, so each of these ways ends
    // with a Stopped report.
    application->ReportServiceState(StateCode(ServiceState::Stopped));
    WriteEvent(1, "Vorn ServiceMain Exit");
}

// Run has already processed the command line. This second pass sees only the start parameters,
// which RunDispatcher fills with the service name alone.
int ServerApplication::RunService(const std::vector<std::string>& startParameters) {
    ProcessOptions(startParameters);
    return RunMain();
}

// Called from the life-cycle thread and the control thread, which is why the fields it uses are
// atomic. The state is remembered before it is sent, so that an interrogate request can repeat it.
void ServerApplication::ReportServiceState(uint32_t state) {
    serviceState_->currentState = state;
    Platform::ServiceNotifier::Report(static_cast<ServiceState>(state),
                                      serviceState_->serviceExitCode);
}

uint32_t ServerApplication::ServiceControlHandler(uint32_t control, uint32_t eventType,
                                                  void* eventData, void* context) {
    // The context must be the ServerApplication itself; RunDispatcher passes its own this pointer.
    auto& application = *static_cast<ServerApplication*>(context);
    const std::string& name = application.serviceState_->serviceName;
    const auto log = [&name](const std::string& text) {
        VORN_SERVICE_LOG("Vorn::ServerApplication::ServiceControlHandler", LogInfo) << name << text;
    };
    switch (control) {
        // The pending state goes out first, then the hook gets its turn, and only then is the
        // shutdown requested. The final Stopped is not reported here: it follows from ServiceMain
        // once RunService has returned.
        case Control::kStop:
            application.ReportServiceState(StateCode(ServiceState::StopPending));
            log(" Stop");
            application.OnServiceStop();
            ShutdownGlobalApplication();
            return 0;
        case Control::kPause:
            application.ReportServiceState(StateCode(ServiceState::PausePending));
            log(" Pause");
            // Pausing is entirely up to the hook, since nothing here holds back the life cycle.
            // Paused is reported once the hook has returned, so the hook should not return before
            // the work is at rest.
            application.OnServicePause();
            application.ReportServiceState(StateCode(ServiceState::Paused));
            return 0;
        case Control::kContinue:
            application.ReportServiceState(StateCode(ServiceState::ContinuePending));
            log(" Continue");
            application.OnServiceContinue();
            application.ReportServiceState(StateCode(ServiceState::Running));
            return 0;
        case Control::kInterrogate:
            // Sends the remembered state again without changing it.
            application.ReportServiceState(application.serviceState_->currentState);
            return 0;
        case Control::kShutdown:
            application.ReportServiceState(StateCode(ServiceState::StopPending));
            log(" ShutDown");
            application.OnServiceShutdown();
            ShutdownGlobalApplication();
            return 0;
        case Control::kHardwareProfileChange:
            return application.OnHardwareProfileChange(eventType, eventData);
        case Control::kSessionChange:
            // Without event data the session counts as 0. RunDispatcher passes event type 0 and no
            // data, so a session change from its loop reaches the hook as (0, 0).
            application.OnSessionChange(
                eventType,
                eventData != nullptr ? static_cast<SessionNotification*>(eventData)->sessionId : 0);
            return 0;
        // Takes the same path as stop and shutdown, with its own hook and log text.
        case Control::kPreShutdown:
            application.ReportServiceState(StateCode(ServiceState::StopPending));
            log(" PreShutDown");
            application.OnServicePreShutdown();
            ShutdownGlobalApplication();
            return 0;
        default:
            break;
    }
    // Codes from kFirstCustom upward belong to the program. A lower code without a case above is
    // ignored and still answered with 0.
    if (control >= Control::kFirstCustom) {
        log(" Custom Control " + std::to_string(control));
        application.OnCustomControl(control);
    }
    return 0;
}

}  // namespace Vorn
