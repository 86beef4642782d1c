#pragma once

#include "reply.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

// The top-level windows: the window manager's client list where one runs, else the children of
// the root window that name their class. For each: id, pid (0 unknown), class, title, visible,
// x, y, width, height; at most kMostWindows, names cut at kLongestName, within an answer's bound.
Reply ListWindows(UserHelpers::FieldReader& fields);
// The window that has the focus (the window manager's active one where one runs); the value is
// empty when none has it.
Reply ActiveWindow(UserHelpers::FieldReader& fields);
// Brings the window (id) to the front with the keyboard focus: through the window manager where
// one runs, else by raising it and setting the input focus.
Reply ActivateWindow(UserHelpers::FieldReader& fields);

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
