// The entry points of SystemNotifySystem_vsystem.so, found by the framework's subsystem loader.
#include "vorn/system_notify/system_notify_system.h"

namespace {

Vorn::SystemNotifySystem* instance = nullptr;

}  // namespace

extern "C" __attribute__((visibility("default"))) Vorn::DynamicSubsystem*
___InstantiateVornDynamicSubsystem___(Vorn::ApplicationBase*) {
    if (!instance) {
        instance = new Vorn::SystemNotifySystem;
    }
    return instance;
}

extern "C" __attribute__((visibility("default"))) void ___UninstantiateVornDynamicSubsystem___() {
    delete instance;
    instance = nullptr;
}
