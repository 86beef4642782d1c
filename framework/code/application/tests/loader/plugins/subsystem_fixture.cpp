// A dynamic subsystem library; what it is called and does comes from its build (fixture_options.h).
#include <iostream>
#include <memory>

#include "fixture_options.h"
#include "vorn/subsystem/dynamic_subsystem.h"

namespace {

class FixtureSubsystem : public Vorn::DynamicSubsystem {
public:
    const char* Name() const override { return FIXTURE_NAME; }
    bool CanLoad() override { return FIXTURE_MODE != FIXTURE_REFUSES; }
    void OnUnload() override { std::cout << "OnUnload " << FIXTURE_NAME << std::endl; }
    std::vector<std::string> Dependencies() override { return FixtureDependencies(); }

protected:
    bool Initialize(Vorn::Configuration&) override { return true; }
    void Uninitialize() override {}
};

// Owned by the library, as a real plug-in's object should be: left to the library (no
// uninstantiate call), it goes when the library is unloaded.
std::unique_ptr<FixtureSubsystem> instance;

}  // namespace

#if FIXTURE_MODE != FIXTURE_NO_EXPORT
extern "C" Vorn::DynamicSubsystem* ___InstantiateVornDynamicSubsystem___(Vorn::ApplicationBase*) {
    if (FIXTURE_MODE == FIXTURE_GIVES_NULL) {
        return nullptr;
    }
    instance = std::make_unique<FixtureSubsystem>();
    return instance.get();
}
#endif

extern "C" void ___UninstantiateVornDynamicSubsystem___() {
    std::cout << "destroy " << FIXTURE_NAME << std::endl;
    instance.reset();
}
