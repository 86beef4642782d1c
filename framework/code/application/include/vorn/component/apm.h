#pragma once

#include <cstdint>
#include <string>

#include "vorn/application/performance_trace_hook.h"

namespace Vorn {
namespace Component {

// The crash-report component: what the dynamic subsystem "ApmSystem" offers besides being a
// subsystem. The framework uses only Activate and GetPerformanceTraceHook. The order of the
// operations is part of the binary interface with the library that implements it.
class Apm {
public:
    virtual ~Apm();
    // Where crash reports are written.
    virtual std::string GetReportFolder() = 0;
    // Called once during Init; the result is the component's own business.
    virtual intptr_t Activate() = 0;
    // The hook that receives performance traces; may be null.
    virtual PerformanceTraceHookType GetPerformanceTraceHook() = 0;
};

}  // namespace Component
}  // namespace Vorn
