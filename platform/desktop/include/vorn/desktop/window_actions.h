#pragma once

#include <vector>

namespace Vorn {
namespace Desktop {

// What the user can ask of the desktop's windows beyond activating them (windows.h), carried out
// by the desktop helper. Every call fails cleanly (logged) when the helper cannot be asked, no
// desktop can be reached, or the desktop is no longer the calling thread's ForUser's.

// Whether the window belongs to the desktop shell (the desktop itself, a panel or dock) once its
// chain of owners (WM_TRANSIENT_FOR) has been followed to the top: such windows are not closed.
// The root window counts as the shell too, and so does a window when the helper cannot tell.
bool IsShellWindow(unsigned long window);

// Asks the window to close, as its close button would: through the window manager
// (_NET_CLOSE_WINDOW) where one runs and offers it, else by the window's own WM_DELETE_WINDOW
// protocol. False when the request cannot be made (no desktop, the window is gone, or it takes
// neither request); nothing is forced.
bool RequestClose(unsigned long window);

// Whether the window still exists and has not been withdrawn (unmapped other than by being
// minimised).
bool WindowExists(unsigned long window);

// The minimised (iconic) application windows, bottom of the stack first.
std::vector<unsigned long> MinimizedWindows();

// Shows a minimised window again (the window manager restores it on the map request).
bool RestoreWindow(unsigned long window);

// Asks the window manager to switch "show the desktop" (_NET_SHOWING_DESKTOP) to its other state.
// False when no window manager runs or it does not offer the feature.
bool ToggleShowingDesktop();

}  // namespace Desktop
}  // namespace Vorn
