/*
 * Gives modules neutral defaults, so a module overrides only what it needs: loading is accepted,
 * no dependencies are declared and the lifecycle hooks do nothing.
 */
#include "vorn/module/module_base.h"

namespace Vorn {

ModuleBase::~ModuleBase() = default;
Vorn::Version ModuleBase::Version() {
    return {};
}
std::vector<std::string> ModuleBase::Dependencies() {
    return {};
}
bool ModuleBase::CanLoad() {
    return true;
}
void ModuleBase::OnUnload() {}
void ModuleBase::Initialize() {}
void ModuleBase::Start() {}
void ModuleBase::Stop() {}
void ModuleBase::Uninitialize() {}
void ModuleBase::OnStarted() {}
void ModuleBase::OnInitialized() {}

}  // namespace Vorn
