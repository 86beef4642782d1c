// The entry points of SystemNotifySystem_vsystem.so, found by the framework's subsystem loader.
#include <memory>

#include "vorn/system_notify/system_notify_system.h"

namespace {

// The library owns the one object it hands out: the loader returns it through the uninstantiate
// entry point, or leaves it to go with the library (unloaded, or at the end of the process).
std::unique_ptr<Vorn::SystemNotifySystem> instance;

}  // namespace

extern "C" __attribute__((visibility("default"))) Vorn::DynamicSubsystem*
___InstantiateVornDynamicSubsystem___(Vorn::ApplicationBase*) {
    if (!instance) {
        instance = std::make_unique<Vorn::SystemNotifySystem>();
    }
    return instance.get();
}

extern "C" __attribute__((visibility("default"))) void ___UninstantiateVornDynamicSubsystem___() {
    instance.reset();
}
