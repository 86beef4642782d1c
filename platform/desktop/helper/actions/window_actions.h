#pragma once

#include "reply.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

// What the user can ask of the desktop's windows beyond activating them (window_list.h), each
// window given by its id.

// Whether the window belongs to the desktop shell (the desktop itself, a panel or dock) once its
// chain of owners (WM_TRANSIENT_FOR) has been followed to the top; the root window counts as the
// shell too. The value: "1" or "0".
Reply IsShellWindow(UserHelpers::FieldReader& fields);
// Asks the window to close, as its close button would: through the window manager
// (_NET_CLOSE_WINDOW) where one runs and offers it, else by the window's own WM_DELETE_WINDOW
// protocol. Fails when the window takes neither; nothing is forced.
Reply RequestClose(UserHelpers::FieldReader& fields);
// Whether the window still exists and has not been withdrawn (unmapped other than by being
// minimised): "1" or "0".
Reply WindowExists(UserHelpers::FieldReader& fields);
// The minimised (iconic) application windows, bottom of the stack first: their ids as fields.
Reply MinimizedWindows(UserHelpers::FieldReader& fields);
// Shows a minimised window again (the window manager restores it on the map request).
Reply RestoreWindow(UserHelpers::FieldReader& fields);
// Asks the window manager to switch "show the desktop" (_NET_SHOWING_DESKTOP) to its other
// state; fails when no window manager runs or it does not offer the feature.
Reply ToggleShowingDesktop(UserHelpers::FieldReader& fields);

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
