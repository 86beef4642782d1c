#pragma once

#include <memory>

#include "vorn/subsystem/dynamic_subsystem.h"

// The entry points of a dynamic-subsystem library (<Name>_vsystem.so), through which
// Vorn::SubsystemLoader takes its subsystem. One source of the library says
// VORN_DEFINE_DYNAMIC_SUBSYSTEM_EXPORTS(MySubsystem); and the CMake helper
// vorn_add_dynamic_subsystem (cmake/VornBuild.cmake) builds it.
//
// The library owns its one object: the first instantiation creates it, later ones hand out the
// same object, and uninstantiation destroys it; an object the loader never gives back goes with
// the library (unloaded, or at the end of the process). A constructor that throws refuses the
// library (null), since no exception may cross the C entry point.
#define VORN_DEFINE_DYNAMIC_SUBSYSTEM_EXPORTS(SubsystemType)                        \
    namespace {                                                                     \
    std::unique_ptr<SubsystemType>& VornDynamicSubsystemInstance() {                \
        static std::unique_ptr<SubsystemType> instance;                             \
        return instance;                                                            \
    }                                                                               \
    }                                                                               \
    extern "C" __attribute__((visibility("default"))) ::Vorn::DynamicSubsystem*     \
    ___InstantiateVornDynamicSubsystem___(::Vorn::ApplicationBase*) {               \
        if (!VornDynamicSubsystemInstance()) {                                      \
            try {                                                                   \
                VornDynamicSubsystemInstance() = std::make_unique<SubsystemType>(); \
            } catch (...) {                                                         \
                return nullptr;                                                     \
            }                                                                       \
        }                                                                           \
        return VornDynamicSubsystemInstance().get();                                \
    }                                                                               \
    extern "C" __attribute__((visibility("default"))) void                          \
    ___UninstantiateVornDynamicSubsystem___() {                                     \
        VornDynamicSubsystemInstance().reset();                                     \
    }                                                                               \
    static_assert(true, "")
