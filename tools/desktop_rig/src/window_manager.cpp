#include "desktop_rig/window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace DesktopRig {

namespace {

constexpr const char* kOpenbox = "/usr/bin/openbox";

// Whether a window mapped now is taken in (reparented into a frame) within the time. A probe that
// was taken in is let go only once the window manager has let it go too (its frame is gone): the
// probe's ids come back with the next connection of the display, and a window manager still behind
// with this probe's events would take that connection's first window for it.
bool TakesInAWindow(Display* display, std::chrono::milliseconds limit) {
    const Window probe =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XSelectInput(display, probe, StructureNotifyMask);
    XMapWindow(display, probe);
    XFlush(display);
    Window frame = None;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (frame == None && std::chrono::steady_clock::now() < until) {
        XEvent event;
        if (XCheckTypedWindowEvent(display, probe, ReparentNotify, &event)) {
            frame = event.xreparent.parent;
            break;
        }
        pollfd socket{ConnectionNumber(display), POLLIN, 0};
        poll(&socket, 1, 20);
    }
    XDestroyWindow(display, probe);
    XSync(display, False);
    const auto letGoBy = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (frame != None && WindowExists(display, frame) &&
           std::chrono::steady_clock::now() < letGoBy) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return frame != None;
}

}  // namespace

bool WindowManagerAnnounced(Display* display) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found =
        XGetWindowProperty(display, DefaultRootWindow(display),
                           XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        count == 1;
    if (data) {
        XFree(data);
    }
    return found;
}

bool WindowExists(Display* display, unsigned long window) {
    static bool missing = false;
    missing = false;
    const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) {
        missing = true;
        return 0;
    });
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    XSync(display, False);
    XSetErrorHandler(previous);
    return !missing;
}

WindowManager::WindowManager(const std::string& display, const std::string& homeFolder) {
    if (access(kOpenbox, X_OK) != 0) {
        problem_ = "openbox is not installed (package openbox)";
        return;
    }
    std::filesystem::create_directories(homeFolder);
    process_ = std::make_unique<RigProcess>(
        std::vector<std::string>{kOpenbox, "--sm-disable"},
        std::vector<std::string>{"DISPLAY=" + display, "HOME=" + homeFolder,
                                 "XDG_CONFIG_HOME=" + homeFolder, "XDG_CACHE_HOME=" + homeFolder});
    Display* connection = XOpenDisplay(display.c_str());
    if (!connection) {
        problem_ = "cannot open " + display;
        return;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!WindowManagerAnnounced(connection) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Announced early in its start: a window mapped before it has started handling map requests
    // would stay unmapped for good, so a probe window must be taken in first (tried anew, since an
    // early request is dropped).
    bool handlesWindows = false;
    while (WindowManagerAnnounced(connection) && !handlesWindows &&
           std::chrono::steady_clock::now() < until) {
        handlesWindows = TakesInAWindow(connection, std::chrono::milliseconds(500));
    }
    if (!WindowManagerAnnounced(connection)) {
        problem_ = "openbox did not announce itself";
    } else if (!handlesWindows) {
        problem_ = "openbox does not take in windows";
    }
    XCloseDisplay(connection);
}

WindowManager::~WindowManager() = default;

}  // namespace DesktopRig
