// A plug-in module library; what it is called and does comes from its build (fixture_options.h).
#include <iostream>
#include <memory>

#include "fixture_options.h"
#include "vorn/module/module_base.h"

namespace {

class FixtureModule : public Vorn::ModuleBase {
public:
    std::string Name() override { return FIXTURE_NAME; }
    Vorn::Version Version() override { return Vorn::Version(1, 2, 3, 4); }
    std::vector<std::string> Dependencies() override { return FixtureDependencies(); }
    bool CanLoad() override { return FIXTURE_MODE != FIXTURE_REFUSES; }
    void OnUnload() override { std::cout << "OnUnload " << FIXTURE_NAME << std::endl; }
    void OnInitialized() override { std::cout << "OnInitialized " << FIXTURE_NAME << std::endl; }
};

// Owned by the library, as a real plug-in's object should be: left to the library (no
// uninstantiate call), it goes when the library is unloaded.
std::unique_ptr<FixtureModule> instance;

}  // namespace

#if FIXTURE_MODE != FIXTURE_NO_EXPORT
extern "C" Vorn::ModuleBase* ___InstantiateVornModule___(Vorn::ApplicationBase*) {
    if (FIXTURE_MODE == FIXTURE_GIVES_NULL) {
        return nullptr;
    }
    instance = std::make_unique<FixtureModule>();
    return instance.get();
}
#endif

extern "C" void ___UninstantiateVornModule___() {
    std::cout << "destroy " << FIXTURE_NAME << std::endl;
    instance.reset();
}
