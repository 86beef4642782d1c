#include "vorn/desktop/windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

#include "vorn/desktop/x_connection.h"
#include "x_properties.h"

namespace Vorn {
namespace Desktop {

namespace {

uint32_t OwnerPid(Display* display, Window window) {
    if (const uint32_t pid = PidFromServer(display, window)) {
        return pid;
    }
    const auto announced = ReadCardinals(display, window, "_NET_WM_PID");
    return announced.empty() ? 0 : static_cast<uint32_t>(announced.front());
}

std::string ClassName(Display* display, Window window) {
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint)) {
        return {};
    }
    std::string name = hint.res_class ? hint.res_class : "";
    XFree(hint.res_name);
    XFree(hint.res_class);
    return name;
}

std::string Title(Display* display, Window window) {
    const std::string title = ReadText(display, window, "_NET_WM_NAME", "UTF8_STRING");
    if (!title.empty()) {
        return title;
    }
    char* name = nullptr;
    std::string plain;
    if (XFetchName(display, window, &name) && name) {
        plain = name;
        XFree(name);
    }
    return plain;
}

std::optional<WindowInfo> Describe(Display* display, Window window) {
    XErrorTrap trap(display);
    XWindowAttributes attributes{};
    const bool known = XGetWindowAttributes(display, window, &attributes) != 0;
    if (trap.Finish() != 0 || !known) {
        return std::nullopt;  // gone meanwhile
    }
    WindowInfo info;
    info.id = window;
    info.visible = attributes.map_state == IsViewable;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &info.x, &info.y,
                          &child);
    info.width = attributes.width;
    info.height = attributes.height;
    info.className = ClassName(display, window);
    info.title = Title(display, window);
    info.pid = OwnerPid(display, window);
    return info;
}

std::vector<Window> RootChildren(Display* display) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> list;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        list.assign(children, children + count);
        XFree(children);
    }
    return list;
}

// The child of the root window that holds the window; the focus may sit in a sub-window.
Window TopLevelOf(Display* display, Window window) {
    const Window rootWindow = DefaultRootWindow(display);
    for (;;) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) {
            return window;
        }
        XFree(children);
        if (parent == rootWindow || parent == 0) {
            return window;
        }
        window = parent;
    }
}

}  // namespace

std::vector<WindowInfo> ListWindows() {
    const ThreadDisplay connection = ThreadConnection();
    if (!connection) {
        return {};
    }
    Display* display = connection->Get();
    std::vector<Window> candidates;
    bool needClass = false;
    if (WindowManagerRuns(display)) {
        for (const unsigned long id :
             ReadCardinals(display, DefaultRootWindow(display), "_NET_CLIENT_LIST", XA_WINDOW)) {
            candidates.push_back(static_cast<Window>(id));
        }
    } else {
        candidates = RootChildren(display);
        needClass = true;  // leaves out helper windows such as our own clipboard window
    }
    std::vector<WindowInfo> windows;
    for (const Window window : candidates) {
        auto info = Describe(display, window);
        if (info && (!needClass || !info->className.empty())) {
            windows.push_back(std::move(*info));
        }
    }
    if (connection->IsBroken()) {
        return {};  // what was read before the server went away is no longer true
    }
    return windows;
}

bool ActivateWindow(unsigned long window) {
    const ThreadDisplay connection = ThreadConnection();
    if (!connection) {
        return false;
    }
    Display* display = connection->Get();
    XErrorTrap trap(display);
    if (WindowManagerRuns(display)) {
        // Source 2: a request from a tool acting for the user.
        SendToWindowManager(display, window, "_NET_ACTIVE_WINDOW", {2, CurrentTime});
        return trap.Finish() == 0;
    }
    XMapRaised(display, window);
    XSync(display, False);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    return trap.Finish() == 0;
}

std::optional<unsigned long> GetActiveWindow() {
    const ThreadDisplay connection = ThreadConnection();
    if (!connection) {
        return std::nullopt;
    }
    Display* display = connection->Get();
    if (WindowManagerRuns(display)) {
        const auto active =
            ReadCardinals(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        if (connection->IsBroken() || active.empty() || active.front() == 0) {
            return std::nullopt;
        }
        return active.front();
    }
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (connection->IsBroken() || focus == None || focus == PointerRoot) {
        return std::nullopt;
    }
    return TopLevelOf(display, focus);
}

}  // namespace Desktop
}  // namespace Vorn
