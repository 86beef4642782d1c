#pragma once

#include <functional>

namespace Vorn {

// Appends a callback to the at-exit list. The list runs once, at normal process end (main returns
// or exit is called, exit code 69 included), in the order of registration; empty callbacks are
// skipped. Any thread may register at any time, also from a callback of the list while it runs:
// that callback then runs after the others. Callbacks must not throw.
void RegisterAtExit(const std::function<void()>& callback);

}  // namespace Vorn
