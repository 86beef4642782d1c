#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine_facts.h"
#include "stop_deadline.h"
#include "vorn/application/console_control.h"
#include "vorn/config/layered_configuration.h"
#include "vorn/config/memory_configuration.h"
#include "vorn/config/switch_configuration.h"
#include "vorn/module/module_loader.h"
#include "vorn/named_event/named_event.h"
#include "vorn/option/option_set.h"
#include "vorn/subsystem/subsystem_loader.h"
#include "vorn/subsystem/subsystem_manager.h"
#include "vorn/thread/background_result.h"
#include "vorn/thread/event.h"

namespace Vorn {

// The private state of an Application.
struct ApplicationState {
    // Declared first, so destroyed last: the bound on ending covers the members' destruction too.
    StopDeadline stopDeadline;
    // application.stoplimit, read when the run begins; 0 for no bound.
    std::atomic<std::int64_t> stopLimitMs{0};
    // Asked to stop, or Main has returned (IsStopping).
    std::atomic<bool> shutdownRequested{false};

    SubsystemManager core;
    SubsystemManager internal;
    SubsystemManager custom;
    // Every subsystem that Init initialised: core, internal, then custom, each in its order.
    std::list<std::shared_ptr<Subsystem>> allSubsystems;
    ModuleLoader modules;
    SubsystemLoader coreLoader;
    SubsystemLoader internalLoader;
    SubsystemLoader customLoader;

    std::unique_ptr<LayeredConfiguration> configuration = std::make_unique<LayeredConfiguration>();
    std::shared_ptr<MemoryConfiguration> internalConfiguration;
    std::shared_ptr<SwitchConfiguration> runModeConfiguration;

    std::vector<std::string> args;
    std::vector<std::string> remainingArgs;
    OptionSet options;
    bool unixOptionStyle = true;
    int configSearchMode = 0;
    bool optionProcessingEnded = false;
    bool optionProcessingFailed = false;
    const bool ignoreUnknownOptions = true;

    std::string launchDir;
    std::string path;
    std::string dir;
    std::string name;

    Event shutdownEvent;
    int64_t startTime = 0;
    // The launch signal held while the program runs; empty before Start and after Stop.
    std::unique_ptr<Platform::NamedEvent> launchEvent;

    // Turns SIGINT, SIGTERM and SIGHUP into shutdown requests while Main waits.
    ConsoleSignalWatcher consoleWatcher;

    // Gathered while the subsystems load, for the start's log; started by Init.
    std::optional<BackgroundResult<MachineFacts>> machineFacts;

    std::function<void()> runningCallback;
    std::function<void(int)> failureExitCallback;
};

// Once the program has been asked to stop: bounds its end by the stop limit, when there is one.
inline void ArmStopDeadline(ApplicationState& state) {
    state.stopDeadline.Arm(std::chrono::milliseconds(state.stopLimitMs.load()));
}

}  // namespace Vorn
