#pragma once

namespace Vorn {

// Receives the duration of a traced piece of work: (elapsed milliseconds, category, name).
using PerformanceTraceHookType = void (*)(double* elapsedMs, const char* category,
                                          const char* name);

// Null at start; set once during Init from the crash-report component when the program has one
// (InstallPerformanceTraceHook), then only read. Readers call it only when it is not null.
extern PerformanceTraceHookType PerformanceTraceHook;

// During Init, after the internal subsystems are initialised: when the global application has an
// "ApmSystem" that is a crash-report component, takes its hook and activates it. Otherwise the
// hook stays as it is.
void InstallPerformanceTraceHook();

}  // namespace Vorn
