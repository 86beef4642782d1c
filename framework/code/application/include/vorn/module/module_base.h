#pragma once

#include <string>
#include <vector>

#include "vorn/system/version.h"

namespace Vorn {

class ApplicationBase;

// A plug-in module: a separately built library (<name>_vmodule.so in "module.dir") that adds
// behaviour to a program and follows its phases. The order of the virtual operations is part of
// the binary interface with those libraries: append, never reorder.
class ModuleBase {
public:
    virtual ~ModuleBase();
    // The name other modules list in Dependencies.
    virtual std::string Name() = 0;
    virtual Vorn::Version Version();
    virtual std::vector<std::string> Dependencies();
    // False makes the loader refuse the module.
    virtual bool CanLoad();
    virtual void OnUnload();
    virtual void Initialize();
    virtual void Start();
    virtual void Stop();
    virtual void Uninitialize();
    virtual void OnStarted();
    // After every module has initialised (ModuleLoader::NotifyInitialized). Appended last, so
    // libraries built before it keep their slots.
    virtual void OnInitialized();
};

}  // namespace Vorn

// What a module library exports, with C linkage:
//   Vorn::ModuleBase* ___InstantiateVornModule___(Vorn::ApplicationBase*);  required; null refuses.
//   void ___UninstantiateVornModule___();  optional; destroys the module the library created.
extern "C" {
using VornInstantiateModule = Vorn::ModuleBase* (*)(Vorn::ApplicationBase*);
using VornUninstantiateModule = void (*)();
}
