#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Vorn {
namespace Desktop {

// The desktop's top-level windows, as the desktop helper reads them (desktop_helper.h). Every
// call fails cleanly (empty list, false, nothing; logged) when the helper cannot be asked, no
// desktop can be reached, or the desktop is no longer the calling thread's ForUser's.

struct WindowInfo {
    unsigned long id = 0;
    uint32_t pid = 0;       // the owning process; 0 when the server cannot tell
    std::string className;  // the class part of WM_CLASS, at most kLongestName bytes
    std::string title;      // _NET_WM_NAME, else WM_NAME, at most kLongestName bytes
    bool visible = false;   // mapped and viewable
    int x = 0;              // on the screen
    int y = 0;
    int width = 0;
    int height = 0;
};

// The application windows, at most kMostWindows: the window manager's client list where one
// runs, else the children of the root window that name their class. The owning process comes
// from the server (X-Resource), else from the window's _NET_WM_PID.
std::vector<WindowInfo> ListWindows();

// Brings the window to the front and gives it the keyboard focus: through the window manager
// (_NET_ACTIVE_WINDOW) where one runs, else by raising it and setting the input focus.
bool ActivateWindow(unsigned long window);

// The window that has the focus (the window manager's active window where one runs); nothing
// when no window has it.
std::optional<unsigned long> GetActiveWindow();

}  // namespace Desktop
}  // namespace Vorn
