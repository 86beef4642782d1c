// Set-up at construction: the fixed configuration layers, the program's identity and the
// framework's defaults, and the run mode.
#include <unistd.h>

#include <filesystem>

#include "application_state.h"
#include "vorn/application/application.h"
#include "vorn/application/global_application.h"
#include "vorn/config/environment_configuration.h"
#include "vorn/string/string_util.h"
#include "vorn/system/environment.h"
#include "vorn/system/version.h"

namespace Vorn {

namespace {

constexpr int kMemoryLayerPriority = -100;
constexpr int kFixedLayerPriority = 1;
constexpr int kEnvironmentLayerPriority = 100;

// The account that plays the part of the Windows system account: a program that runs as root
// keeps its data with the machine's programs, not in root's home folder.
bool RunsAsSystemAccount() {
    return Environment::GetUserName() == "SYSTEM" || ::geteuid() == 0;
}

}  // namespace

void Application::Setup() {
    state_->internalConfiguration = std::make_shared<MemoryConfiguration>();
    state_->runModeConfiguration = std::make_shared<SwitchConfiguration>("", true);
    LayeredConfiguration& configuration = *GetConfiguration();
    configuration.Add(std::make_shared<MemoryConfiguration>(), true, kMemoryLayerPriority);
    configuration.Add(std::make_shared<EnvironmentConfiguration>(), false,
                      kEnvironmentLayerPriority);
    configuration.Add(state_->internalConfiguration, "INTERNAL", false, kFixedLayerPriority);
    configuration.Add(state_->runModeConfiguration, "RUNMODE", false, kFixedLayerPriority);

    CacheApplicationPath();
    WriteEvent(1, "Vorn CacheApplicationPath");
    GenerateDefaultConfig();
    WriteEvent(1, "Vorn GenerateDefaultConfig");
    SetOptionStyle(0);
    SetGlobalApplication(this);
    WriteEvent(1, "Vorn Setup Complete");
}

void Application::CacheApplicationPath() {
    const std::filesystem::path executable(Environment::GetExecutablePath());
    state_->path = executable.string();
    state_->dir = executable.parent_path().string();
    state_->name = executable.stem().string();
    state_->launchDir = std::filesystem::current_path().string();

    Configuration& internal = *state_->internalConfiguration;
    internal.SetString("application.path", state_->path);
    internal.SetString("application.dir", state_->dir);
    internal.SetString("application.basename", state_->name);
    internal.SetString("application.name", state_->name);
    internal.SetString("application.launchdir", state_->launchDir);
    internal.SetString("application.configname", state_->name);
    internal.SetString("application.version", Environment::GetApplicationVersion().ToString());
    internal.SetString("application.product-version",
                       Environment::GetApplicationProductVersion().ToString());
    internal.SetString("application.pid", std::to_string(Environment::GetCurrentProcessId()));
}

void Application::GenerateDefaultConfig() {
    Configuration& internal = *state_->internalConfiguration;
    internal.SetString("application.company", "tavik");
    internal.SetString(
        "application.datapath",
        RunsAsSystemAccount()
            ? "${system.env.programdata}/${application.company}/${application.basename}"
            : "${system.env.appdata}/${application.company}/${application.basename}");
    internal.SetString("log.name", "${application.basename}");
    internal.SetString("log.path", "${application.datapath}/log");
    internal.SetUInt("log.maxsize", 100);
    internal.SetUInt("log.filesize", 10);
    internal.SetString("crash.path", "${application.datapath}");
    internal.SetString("crash.appendfile", "${log.path}/${log.name}.log");
    internal.SetString("module.dir", "${application.dir}/module");
    internal.SetString("module.suffix", "_vmodule");
    internal.SetString("dynamicsystem.suffix", "_vsystem");
    ResolveRunMode();
    internal.SetString("application.launchsingal", "${application.basename}_launch_singal");
}

void Application::ResolveRunMode() {
    // A service that runs for the whole machine takes its run mode from its own environment (its
    // unit file), never from the logged-on user's: that user must not choose what it loads.
    std::string runMode = Environment::GetEnv("runmode", "");
    ToLowerInPlace(runMode);
    GetInternalConfiguration()->SetString("application.runmode", runMode);
    state_->runModeConfiguration->Switch(runMode);
}

}  // namespace Vorn
