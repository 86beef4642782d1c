#pragma once

namespace Vorn {

// Whether a debugger (any tracer) is attached to this process.
bool IsDebuggerAttached();

}  // namespace Vorn
