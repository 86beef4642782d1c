// The phases of a run: Init, Start, Main, Stop and UnInit under the phase guard.
#include <algorithm>
#include <cstdlib>
#include <exception>

#include "application_log.h"
#include "application_state.h"
#include "vorn/application/application.h"
#include "vorn/application/performance_trace_hook.h"
#include "vorn/config/layered_configuration.h"

namespace Vorn {

namespace {

constexpr int kPhaseFailedExitCode = 69;
constexpr int kMainFailedExitCode = 70;

}  // namespace

int Application::RunMain() {
    AutoLoadConfigFile();
    state_->stopLimitMs =
        std::max<std::int64_t>(0, GetConfiguration()->GetInt64("application.stoplimit", 0));
    if (state_->shutdownRequested) {
        ArmStopDeadline(*state_);  // asked to stop before the bound was known
    }
    const bool catchExceptions = GetConfiguration()->GetBool("application.stepexception", true);
    Step([this] { Init(); }, "Application Init", catchExceptions, true);
    Step([this] { Start(); }, "Application Start", catchExceptions, true);
    if (state_->runningCallback) {
        state_->runningCallback();
    }

    int code = 0;
    state_->stopDeadline.SetPhase("Application Main");
    if (catchExceptions) {
        try {
            code = Main(state_->remainingArgs);
            VORN_APPLICATION_LOG("Vorn::Application::RunMain", LogInfo)
                << "Application Main Complete code:" << code;
        } catch (const std::exception& e) {
            WriteEvent(3, std::string("Application Main Exception:") + e.what());
            VORN_APPLICATION_LOG("Vorn::Application::RunMain", LogError)
                << "Application Main Exception :" << e.what();
            code = kMainFailedExitCode;
        } catch (...) {
            WriteEvent(3, "Application Main Unkonw Exception");
            VORN_APPLICATION_LOG("Vorn::Application::RunMain", LogError)
                << "Application Main Unkonw Exception";
            code = kMainFailedExitCode;
        }
    } else {
        code = Main(state_->remainingArgs);
        VORN_APPLICATION_LOG("Vorn::Application::RunMain", LogInfo)
            << "Application Main Complete code:" << code;
    }

    state_->shutdownRequested = true;  // Main may also return by itself
    // Armed here too, before the stop begins: a stop request's own arming comes from the thread
    // that delivered it, which may run only once the stop is under way (or over).
    ArmStopDeadline(*state_);
    Step([this] { Stop(); }, "Application Stop", catchExceptions, false);
    Step([this] { UnInit(); }, "Application UnInit", catchExceptions, false);
    return code;
}

void Application::Step(const std::function<void()>& phase, const std::string& phaseName,
                       bool catchExceptions, bool exitOnFailure) {
    state_->stopDeadline.SetPhase(phaseName);
    if (!catchExceptions) {
        phase();
        return;
    }
    try {
        phase();
        return;
    } catch (const std::exception& e) {
        WriteEvent(3, phaseName + " Exception:" + e.what());
        VORN_APPLICATION_LOG("Vorn::Application::Step", LogError)
            << phaseName << " Exception :" << e.what();
    } catch (...) {
        WriteEvent(3, phaseName + " Unkonw Exception");
        VORN_APPLICATION_LOG("Vorn::Application::Step", LogError)
            << phaseName << " Unkonw Exception";
    }
    if (exitOnFailure) {
        StopFrameworkBeforeExit();
        std::exit(kPhaseFailedExitCode);
    }
}

// The process is about to end with exit code 69 without Stop and UnInit. Threads left running
// would race the process's own clean-up, so the framework's subsystems stop theirs first (their
// Stop joins them); the program's own subsystems are left as they are.
void Application::StopFrameworkBeforeExit() {
    try {
        state_->internal.Stop();
        state_->core.Stop();
    } catch (...) {
        // The process ends anyway; a subsystem that cannot stop cleanly must not prevent that.
    }
    state_->consoleWatcher.Stop();
    // A phase failed before the facts were logged: their thread is waited for.
    state_->machineFacts.reset();
    if (state_->failureExitCallback) {
        state_->failureExitCallback(kPhaseFailedExitCode);
    }
}

void Application::Init() {
    CreateBuiltInSubsystems();
    // Reading the machine's facts takes a few milliseconds of system time (one file per memory
    // block); it overlaps the loading of the subsystems instead of following it. Started after
    // the single-instance check, whose second instance ends the process at once.
    state_->machineFacts.emplace("MachineFacts", &GatherMachineFacts);
    BeforeLoadSystem();
    LoadDynamicSubsystems();
    AfterLoadSystem();
    VORN_APPLICATION_LOG("Vorn::Application::Init", LogInfo) << "System Load Complete";
    LogBasicInfo();

    BeforeInitSubSystem();
    state_->core.Initialize(*GetConfiguration());
    VORN_APPLICATION_LOG("Vorn::Application::Init", LogInfo) << "Core SubSystem Init Complete";

    BeforeInitInternalSubSystem();
    state_->internal.Initialize(*GetConfiguration());
    InstallPerformanceTraceHook();
    AfterInitInternalSubSystem();
    VORN_APPLICATION_LOG("Vorn::Application::Init", LogInfo) << "Internal SubSystem Init Complete";

    BeforeLoadModule();
    LoadModules();
    AfterLoadModule();
    VORN_APPLICATION_LOG("Vorn::Application::Init", LogInfo) << "Module Load Complete";

    state_->custom.Initialize(*GetConfiguration());
    for (const SubsystemManager* group : {&state_->core, &state_->internal, &state_->custom}) {
        const auto& members = group->GetSubsystems();
        state_->allSubsystems.insert(state_->allSubsystems.end(), members.begin(), members.end());
    }
    AfterInitSubSystem();
    VORN_APPLICATION_LOG("Vorn::Application::Init", LogInfo) << "SubSystem Init Complete";

    BeforeInitModule();
    InitModules();
    VORN_APPLICATION_LOG("Vorn::Application::Init", LogInfo) << "Module Init Complete";

    state_->core.OnInitialized();
    state_->internal.OnInitialized();
    state_->custom.OnInitialized();
    AfterInitModule();
}

void Application::Start() {
    BeforeStartSubSystem();
    state_->core.Start();
    state_->internal.Start();
    VORN_APPLICATION_LOG("Vorn::Application::Start", LogInfo) << "InternalSubSystem Start Complete";
    state_->custom.Start();
    VORN_APPLICATION_LOG("Vorn::Application::Start", LogInfo) << "SubSystem Start Complete";
    AfterStartSubSystem();

    BeforeStartModule();
    StartModules();
    VORN_APPLICATION_LOG("Vorn::Application::Start", LogInfo) << "Module Start Complete";
    AfterStartModule();

    PostLaunchSignal();
    state_->core.OnStarted();
    state_->internal.OnStarted();
    state_->custom.OnStarted();
    NotifyModulesStarted();
}

void Application::Stop() {
    PostShutdownSignal();
    state_->stopDeadline.SetPart("modules");
    BeforeStopModule();
    StopModules();
    AfterStopModule();
    VORN_APPLICATION_LOG("Vorn::Application::Stop", LogInfo) << "Module Stop Complete";

    state_->stopDeadline.SetPart("subsystems");
    BeforeStopSubSystem();
    state_->custom.Stop();
    VORN_APPLICATION_LOG("Vorn::Application::Stop", LogInfo) << "SubSystem Stop Complete";
    state_->stopDeadline.SetPart("internal and core subsystems");
    state_->internal.Stop();
    state_->core.Stop();
    VORN_APPLICATION_LOG("Vorn::Application::Stop", LogInfo) << "InternalSubSystem Stop Complete";
    AfterStopSubSystem();
}

void Application::UnInit() {
    state_->stopDeadline.SetPart("modules");
    BeforeUnInitModule();
    UnInitModules();
    AfterUnInitModule();
    VORN_APPLICATION_LOG("Vorn::Application::UnInit", LogInfo) << "Module UnInit Complete";

    state_->stopDeadline.SetPart("subsystems");
    BeforeUnInitSubSystem();
    state_->custom.Uninitialize();
    VORN_APPLICATION_LOG("Vorn::Application::UnInit", LogInfo) << "SubSystem UnInit Complete";

    state_->stopDeadline.SetPart("modules");
    BeforeUnloadModule();
    UnloadModules();
    VORN_APPLICATION_LOG("Vorn::Application::UnInit", LogInfo) << "Module UnLoad Complete";
    AfterUnloadModule();

    state_->stopDeadline.SetPart("internal and core subsystems");
    BeforeUnInitInternalSubSystem();
    state_->internal.Uninitialize();
    AfterUnInitInternalSubSystem();
    VORN_APPLICATION_LOG("Vorn::Application::UnInit", LogInfo)
        << "InternalSubSystem UnInit Complete";

    VORN_APPLICATION_LOG("Vorn::Application::UnInit", LogInfo)
        << "Exit "
        << (GetConfiguration()->GetBool("application.runAsService", false) ? "Service "
                                                                           : "Application ")
        << GetConfiguration()->GetString("application.name");

    state_->core.Uninitialize();
    AfterUnInitSubSystem();
    VORN_APPLICATION_LOG("Vorn::Application::UnInit", LogInfo) << "Core System UnInit Complete";

    state_->allSubsystems.clear();
    state_->custom.Clear();
    state_->internal.Clear();
    state_->core.Clear();

    BeforeUnloadSystem();
    UnloadDynamicSubsystems();
    AfterUnloadSystem();
    VORN_APPLICATION_LOG("Vorn::Application::UnInit", LogInfo) << "System UnLoad Complete";
}

}  // namespace Vorn
