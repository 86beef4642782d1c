/*
 * Carries a program from its arguments to its shutdown request and gives access to what it holds
 * meanwhile. The argc forms of Run convert their arguments to UTF-8 and end in the list form,
 * which handles the options and hands over to RunMain. Main blocks on an event until Shutdown,
 * called from another thread, closes it. Subsystems sit in three groups, custom, internal and
 * core, kept with the configuration and the callbacks in one ApplicationState that the application
 * owns.
 */
#include "vorn/application/application.h"

#include <chrono>

#include "application_log.h"
#include "application_state.h"
#include "vorn/application/at_exit.h"
#include "vorn/application/global_application.h"
#include "vorn/string/text_conversion.h"

namespace Vorn {

namespace {

// The steady clock does not follow changes of the system time. Its zero point is arbitrary, so
// only differences between two readings mean anything.
int64_t SteadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

Application::Application() : state_(std::make_unique<ApplicationState>()) {
    // Taken before Setup, so the uptime includes the time set-up takes.
    state_->startTime = SteadyNowNs();
    Setup();
}

Application::~Application() {
    WriteEvent(1, "Vorn Application Destroy");
    // Another application may be the registered one; its registration stays.
    if (GetGlobalApplication() == this) {
        SetGlobalApplication(nullptr);
    }
    state_->consoleWatcher.Stop();
    // These four containers share ownership of the subsystems. They let go before the libraries
    // are unloaded, because a dynamic subsystem's destructor is code inside its library.
    state_->allSubsystems.clear();
    state_->custom.Clear();
    state_->internal.Clear();
    state_->core.Clear();
    UnloadDynamicSubsystems();
}

Configuration* Application::GetInternalConfiguration() {
    return state_->internalConfiguration.get();
}

std::string Application::GetRunMode() {
    return GetConfiguration()->GetString("application.runmode");
}

std::shared_ptr<Subsystem> Application::FindSubsystem(const std::string& name) {
    // Custom comes first, so a program's own subsystem hides a built-in one of the same name.
    for (SubsystemManager* group : {&state_->custom, &state_->internal, &state_->core}) {
        if (auto found = group->FindSubsystem(name)) {
            return found;
        }
    }
    return nullptr;
}

// Gives the live list, not a copy: the destructor empties it.
const std::list<std::shared_ptr<Subsystem>>& Application::GetSubsystemList() {
    return state_->allSubsystems;
}

// Joins the custom group only; this call leaves the list behind GetSubsystemList as it is.
void Application::AddSubsystem(std::shared_ptr<Subsystem> subsystem) {
    state_->custom.Add(subsystem);
}

void Application::AddInternalSubsystem(std::shared_ptr<Subsystem> subsystem) {
    state_->internal.Add(subsystem);
}

// The state keeps ownership; callers must not delete the result or use it after the application is
// gone.
LayeredConfiguration* Application::GetConfiguration() {
    return state_->configuration.get();
}

std::string Application::GetName() {
    return state_->name;
}

std::string Application::GetPath() {
    return state_->path;
}

std::string Application::GetDir() {
    return state_->dir;
}

int64_t Application::GetUptime() {
    // Whole milliseconds, rounded down: 1,999,999 ns gives 1.
    return (SteadyNowNs() - state_->startTime) / 1000000;
}

// From any thread. With application.stoplimit (milliseconds) set, the process ends by then
// whatever its threads wait for (StopDeadline).
void Application::Shutdown() {
    // Set before the event closes, so that a thread woken by it already sees IsStopping return
    // true.
    state_->shutdownRequested = true;
    // The request is delivered first: nothing the bound needs may keep the run from stopping.
    state_->shutdownEvent.Close();
    ArmStopDeadline(*state_);
}

bool Application::IsStopping() const {
    return state_->shutdownRequested;
}

std::map<std::string, SubsystemManager::Cost> Application::GetSubsystemCosts() {
    std::map<std::string, SubsystemManager::Cost> costs;
    // The first group that has a name keeps it: core, then internal, then custom.
    for (const SubsystemManager* group : {&state_->core, &state_->internal, &state_->custom}) {
        costs.insert(group->GetCosts().begin(), group->GetCosts().end());
    }
    return costs;
}

SwitchConfiguration* Application::GetRunModeConfiguration() {
    return state_->runModeConfiguration.get();
}

int Application::Run() {
    return Run(std::vector<std::string>());
}

int Application::Run(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    // Starts at 0, so the program name stays in the list, whereas Run without arguments passes an
    // empty one.
    for (int i = 0; i < argc; ++i) {
        args.push_back(WideToUtf8(argv[i]));
    }
    return Run(args);
}

int Application::Run(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        args.push_back(AnsiToUtf8(argv[i]));
    }
    return Run(args);
}

int Application::Run(const std::vector<std::string>& args) {
    // Comes before option handling and RunMain, since either may start threads.
    WatchConsoleSignals();
    RegisterOptionHandles();
    ProcessOptions(args);
    return RunMain();
}

// Leaves the remaining arguments unused and returns 0 once the wait ends.
int Application::Main(std::vector<std::string>& remainingArgs) {
    WaitForShutdown();
    return 0;
}

void Application::WaitForShutdown() {
    // In service mode the service's control requests end the wait instead.
    if (!GetConfiguration()->GetBool("application.runAsService", false)) {
        WatchConsoleSignals();
    }
    state_->shutdownEvent.Wait();
}

void Application::WatchConsoleSignals() {
    // Started before any other thread, so that every later thread inherits the blocked signals
    // and the watcher alone receives them.
    if (!state_->consoleWatcher.Start()) {
        return;
    }
    // A run may also end through exit (a second instance, a failed phase); the watcher must not
    // outlive the process's own clean-up then.
    static const bool stopAtExit = [] {
        RegisterAtExit([] {
            // Looked up at exit instead of captured, because the application may be destroyed by
            // then; its destructor clears the global pointer and the handler does nothing.
            if (Application* application = GetApplication()) {
                application->state_->consoleWatcher.Stop();
            }
        });
        return true;
    }();
    (void)stopAtExit;
}

void Application::SetRunningCallback(std::function<void()> callback) {
    state_->runningCallback = std::move(callback);
}

void Application::SetFailureExitCallback(std::function<void(int)> callback) {
    state_->failureExitCallback = std::move(callback);
}

// A caller's edits change the stored arguments themselves.
std::vector<std::string>& Application::GetRemainingArgs() {
    return state_->remainingArgs;
}

Application* GetApplication() {
    // Null when no application is registered or the registered one is not an Application.
    return dynamic_cast<Application*>(GetGlobalApplication());
}

void Application::BeforeLoadConfig() {}
void Application::AfterLoadConfig() {}
void Application::BeforeLoadSystem() {}
void Application::AfterLoadSystem() {}
void Application::BeforeInitSubSystem() {}
void Application::AfterInitSubSystem() {}
void Application::BeforeInitInternalSubSystem() {}
void Application::AfterInitInternalSubSystem() {}
void Application::BeforeStartSubSystem() {}
void Application::AfterStartSubSystem() {}
void Application::BeforeStopSubSystem() {}
void Application::AfterStopSubSystem() {}
void Application::BeforeUnInitInternalSubSystem() {}
void Application::AfterUnInitInternalSubSystem() {}
void Application::BeforeUnInitSubSystem() {}
void Application::AfterUnInitSubSystem() {}
void Application::BeforeUnloadSystem() {}
void Application::AfterUnloadSystem() {}
void Application::BeforeLoadModule() {}
void Application::AfterLoadModule() {}
void Application::BeforeInitModule() {}
void Application::AfterInitModule() {}
void Application::BeforeStartModule() {}
void Application::AfterStartModule() {}
void Application::BeforeStopModule() {}
void Application::AfterStopModule() {}
void Application::BeforeUnInitModule() {}
void Application::AfterUnInitModule() {}
void Application::BeforeUnloadModule() {}
void Application::AfterUnloadModule() {}

}  // namespace Vorn
