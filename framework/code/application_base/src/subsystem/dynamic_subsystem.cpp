/*
 * Supplies the defaults for optional hooks: loading is accepted, unloading does nothing, nothing
 * is needed.
 */
#include "vorn/subsystem/dynamic_subsystem.h"

namespace Vorn {

bool DynamicSubsystem::CanLoad() {
    return true;
}

void DynamicSubsystem::OnUnload() {}

std::vector<std::string> DynamicSubsystem::Dependencies() {
    return {};
}

}  // namespace Vorn
