// The entry points through which the dynamic subsystem loader takes HttpServerSystem out of
// HttpServerSystem_vsystem.so.
#include <memory>

#include "vorn/http_server/http_server_system.h"

namespace {

// The library owns the one object it hands out; the loader returns it through the uninstantiate
// entry point, or leaves it until the process ends.
std::unique_ptr<Vorn::HttpServerSystem>& Instance() {
    static std::unique_ptr<Vorn::HttpServerSystem> instance;
    return instance;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) Vorn::DynamicSubsystem*
___InstantiateVornDynamicSubsystem___(Vorn::ApplicationBase*) {
    if (!Instance()) {
        Instance() = std::make_unique<Vorn::HttpServerSystem>();
    }
    return Instance().get();
}

extern "C" __attribute__((visibility("default"))) void ___UninstantiateVornDynamicSubsystem___() {
    Instance().reset();
}
