#pragma once

#include <sys/types.h>

namespace libs {
namespace button {

// The process that owns the desktop's focused window; 0 when no window has the focus, there is no
// desktop or the window's owner cannot be told.
pid_t FocusedProgram();

}  // namespace button
}  // namespace libs
