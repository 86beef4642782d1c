#pragma once

#include <functional>

#include "vorn/application/application_base.h"
#include "vorn/application/at_exit.h"
#include "vorn/application/global_application.h"

// Entry points that every program exports by name with C linkage, so that a library loaded later
// reaches the process's application and its at-exit list. A program defines them once with
// VORN_DEFINE_PROGRAM_EXPORTS() in one of its sources and links with
// vorn_export_program_symbols(target) (cmake/VornBuild.cmake), which puts them into its dynamic
// symbol table.
extern "C" {
// The global application; null outside the application object's lifetime.
Vorn::ApplicationBase* ___GetGlobalApplication___();
// Appends the callback to the at-exit list (Vorn::RegisterAtExit).
void ___RegisterAtExitImpl___(const std::function<void()>& callback);
}

#define VORN_DEFINE_PROGRAM_EXPORTS()                                                \
    extern "C" __attribute__((visibility("default"))) Vorn::ApplicationBase*         \
    ___GetGlobalApplication___() {                                                   \
        return ::Vorn::GetGlobalApplication();                                       \
    }                                                                                \
    extern "C" __attribute__((visibility("default"))) void ___RegisterAtExitImpl___( \
        const std::function<void()>& callback) {                                     \
        ::Vorn::RegisterAtExit(callback);                                            \
    }                                                                                \
    static_assert(true, "")
