#pragma once

#include <memory>
#include <string>

#include "desktop_rig/rig_process.h"

// Xlib's display type, named here so that Xlib's macros stay out of the includers.
struct _XDisplay;

namespace DesktopRig {

// Whether a window manager has announced itself on the display (_NET_SUPPORTING_WM_CHECK on the
// root window).
bool WindowManagerAnnounced(_XDisplay* display);

// Whether the window exists on the display: a request about it draws no error.
bool WindowExists(_XDisplay* display, unsigned long window);

// A real window manager (openbox, package openbox) on a test's X server, with a home folder of its
// own so that no user settings reach it; ended when the object goes.
class WindowManager {
public:
    // Starts it on `display` and waits until it has announced itself (_NET_SUPPORTING_WM_CHECK).
    // `homeFolder` is made when missing.
    WindowManager(const std::string& display, const std::string& homeFolder);
    ~WindowManager();

    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // False (with the reason in Problem) when it is not installed or did not come up.
    bool Running() const { return problem_.empty(); }
    const std::string& Problem() const { return problem_; }

private:
    std::unique_ptr<RigProcess> process_;
    std::string problem_;
};

}  // namespace DesktopRig
