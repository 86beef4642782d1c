// The pieces that Init brings in besides the program's own subsystems: the built-in subsystems,
// the dynamic subsystem libraries and the plug-in modules.
#include "application_log.h"
#include "application_state.h"
#include "vorn/application/application.h"
#include "vorn/application/log_hook.h"
#include "vorn/config/layered_configuration.h"
#include "vorn/subsystem/logger_system.h"
#include "vorn/subsystem/message_bus_system.h"
#include "vorn/subsystem/rpc_discover_system.h"
#include "vorn/subsystem/singleton_system.h"
#include "vorn/subsystem/timer_system.h"
#include "vorn/thread/thread_pool_system.h"

namespace Vorn {

namespace {

// Initialises one subsystem on its own, outside the group it belongs to.
void InitializeAlone(const std::shared_ptr<Subsystem>& subsystem, Configuration& configuration) {
    SubsystemManager alone;
    alone.Add(subsystem);
    alone.Initialize(configuration);
}

}  // namespace

void Application::CreateBuiltInSubsystems() {
    auto logger = std::make_shared<LoggerSystem>();
    auto singleton = std::make_shared<SingletonSystem>();
    state_->core.Add(logger);
    state_->core.Add(singleton);
    state_->internal.Add(std::make_shared<ThreadPoolSystem>());
    state_->internal.Add(std::make_shared<TimerSystem>());
    state_->internal.Add(std::make_shared<MessageBusSystem>());
    state_->internal.Add(std::make_shared<RpcDiscoverSystem>());

    // A second instance ends inside the single-instance check, before its log starts; the core
    // group initialises both again later, which they take as done.
    InitializeAlone(singleton, *GetConfiguration());
    InitializeAlone(logger, *GetConfiguration());
    SetLogHook(logger->QlogHappened());
}

void Application::LoadDynamicSubsystems() {
    const struct {
        SubsystemLoader& loader;
        SubsystemManager& group;
        const char* folder;
    } groups[] = {{state_->coreLoader, state_->core, "coreSystem"},
                  {state_->internalLoader, state_->internal, "internalSystem"},
                  {state_->customLoader, state_->custom, "customSystem"}};
    for (const auto& group : groups) {
        group.loader.Load(state_->dir + "/" + group.folder);
        for (const auto& subsystem : group.loader.GetSubsystems()) {
            group.group.Add(subsystem);
        }
    }
}

void Application::UnloadDynamicSubsystems() {
    state_->customLoader.Unload();
    state_->internalLoader.Unload();
    state_->coreLoader.Unload();
}

std::vector<std::shared_ptr<ModuleBase>> Application::GetModules() {
    return state_->modules.GetModules();
}

void Application::LoadModules() {
    state_->modules.Load();
}

void Application::InitModules() {
    state_->modules.Init();
}

void Application::StartModules() {
    state_->modules.Start();
}

void Application::NotifyModulesStarted() {
    state_->modules.OnStarted();
}

void Application::StopModules() {
    state_->modules.Stop();
}

void Application::UnInitModules() {
    state_->modules.UnInit();
}

void Application::UnloadModules() {
    state_->modules.Unload();
}

}  // namespace Vorn
