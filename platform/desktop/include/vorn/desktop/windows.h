#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Vorn {
namespace Desktop {

// The desktop's top-level windows. Every call uses the calling thread's connection and fails
// cleanly (empty list, false, nothing) when no desktop can be reached.

struct WindowInfo {
    unsigned long id = 0;
    uint32_t pid = 0;       // the owning process; 0 when the server cannot tell
    std::string className;  // the class part of WM_CLASS
    std::string title;      // _NET_WM_NAME, else WM_NAME
    bool visible = false;   // mapped and viewable
    int x = 0;              // on the screen
    int y = 0;
    int width = 0;
    int height = 0;
};

// The application windows: the window manager's client list where one runs, else the mapped and
// unmapped children of the root window that name their class. The owning process comes from the
// server (X-Resource), else from the window's _NET_WM_PID.
std::vector<WindowInfo> ListWindows();

// Brings the window to the front and gives it the keyboard focus: through the window manager
// (_NET_ACTIVE_WINDOW) where one runs, else by raising it and setting the input focus.
bool ActivateWindow(unsigned long window);

// The window that has the focus (the window manager's active window where one runs); nothing
// when no window has it.
std::optional<unsigned long> GetActiveWindow();

}  // namespace Desktop
}  // namespace Vorn
