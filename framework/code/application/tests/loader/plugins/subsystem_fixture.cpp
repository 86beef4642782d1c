// A dynamic subsystem library; what it is called and does comes from its build (fixture_options.h).
#include <iostream>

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

FixtureSubsystem* instance = nullptr;

}  // namespace

#if FIXTURE_MODE != FIXTURE_NO_EXPORT
extern "C" Vorn::DynamicSubsystem* ___InstantiateVornDynamicSubsystem___(Vorn::ApplicationBase*) {
    if (FIXTURE_MODE == FIXTURE_GIVES_NULL) {
        return nullptr;
    }
    instance = new FixtureSubsystem;
    return instance;
}
#endif

extern "C" void ___UninstantiateVornDynamicSubsystem___() {
    std::cout << "destroy " << FIXTURE_NAME << std::endl;
    delete instance;
    instance = nullptr;
}
