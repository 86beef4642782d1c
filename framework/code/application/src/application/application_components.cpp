// The pieces that Init brings in besides the program's own subsystems: the built-in subsystems,
// the dynamic subsystem libraries and the plug-in modules.
#include "application_state.h"
#include "vorn/application/application.h"

namespace Vorn {

void Application::CreateBuiltInSubsystems() {}

void Application::LoadDynamicSubsystems() {}

void Application::UnloadDynamicSubsystems() {}

std::vector<std::shared_ptr<ModuleBase>> Application::GetModules() {
    return {};
}

void Application::LoadModules() {}
void Application::InitModules() {}
void Application::StartModules() {}
void Application::NotifyModulesStarted() {}
void Application::StopModules() {}
void Application::UnInitModules() {}
void Application::UnloadModules() {}

}  // namespace Vorn
