#pragma once

#include <string>
#include <vector>

#include "vorn/subsystem/subsystem.h"

namespace Vorn {

class ApplicationBase;

// A subsystem that a separately built library delivers (<Name>_vsystem.so, found by
// SubsystemLoader). The order of the virtual operations is part of the binary interface.
class DynamicSubsystem : public Subsystem {
public:
    // False makes the loader refuse the object.
    virtual bool CanLoad();
    // Called by SubsystemLoader::Unload before the loader drops the object.
    virtual void OnUnload();
    // The Name() values of the subsystems this one needs; they are placed ahead of it.
    virtual std::vector<std::string> Dependencies();
};

}  // namespace Vorn

// What a dynamic-subsystem library exports, with C linkage:
//   Vorn::DynamicSubsystem* ___InstantiateVornDynamicSubsystem___(Vorn::ApplicationBase*);
//     required; null refuses.
//   void ___UninstantiateVornDynamicSubsystem___();
//     optional; destroys the object the library created.
extern "C" {
using VornInstantiateDynamicSubsystem = Vorn::DynamicSubsystem* (*)(Vorn::ApplicationBase*);
using VornUninstantiateDynamicSubsystem = void (*)();
}
