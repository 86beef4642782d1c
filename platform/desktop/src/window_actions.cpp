#include "vorn/desktop/window_actions.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <set>

#include "vorn/desktop/x_connection.h"
#include "x_properties.h"

namespace Vorn {
namespace Desktop {

namespace {

constexpr long kIconicState = 3;  // ICCCM WM_STATE

// The top of the window's owner chain (WM_TRANSIENT_FOR), stopping at a loop.
Window RootOwner(Display* display, Window window) {
    std::set<Window> seen{window};
    for (;;) {
        Window owner = None;
        XErrorTrap trap(display);
        const Status found = XGetTransientForHint(display, window, &owner);
        if (trap.Finish() != 0 || !found || owner == None || owner == DefaultRootWindow(display) ||
            !seen.insert(owner).second) {
            return window;
        }
        window = owner;
    }
}

bool HasType(Display* display, Window window, const std::set<std::string>& types) {
    for (const unsigned long atom :
         ReadCardinals(display, window, "_NET_WM_WINDOW_TYPE", XA_ATOM)) {
        char* name = XGetAtomName(display, atom);
        const bool matches = name && types.count(name) > 0;
        XFree(name);
        if (matches) {
            return true;
        }
    }
    return false;
}

bool Supports(Display* display, Window window, Atom protocol) {
    Atom* protocols = nullptr;
    int count = 0;
    XErrorTrap trap(display);
    const Status read = XGetWMProtocols(display, window, &protocols, &count);
    trap.Finish();
    bool found = false;
    for (int i = 0; read && i < count; ++i) {
        found = found || protocols[i] == protocol;
    }
    XFree(protocols);
    return found;
}

long WmState(Display* display, Window window) {
    const auto state =
        ReadCardinals(display, window, "WM_STATE", XInternAtom(display, "WM_STATE", False));
    return state.empty() ? 0 : static_cast<long>(state.front());
}

std::vector<Window> ApplicationWindows(Display* display) {
    std::vector<Window> windows;
    if (WindowManagerRuns(display)) {
        for (const unsigned long id : ReadCardinals(display, DefaultRootWindow(display),
                                                    "_NET_CLIENT_LIST_STACKING", XA_WINDOW)) {
            windows.push_back(static_cast<Window>(id));
        }
        if (windows.empty()) {
            for (const unsigned long id : ReadCardinals(display, DefaultRootWindow(display),
                                                        "_NET_CLIENT_LIST", XA_WINDOW)) {
                windows.push_back(static_cast<Window>(id));
            }
        }
        return windows;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        windows.assign(children, children + count);
        XFree(children);
    }
    return windows;
}

}  // namespace

bool IsShellWindow(unsigned long window) {
    const ThreadDisplay connection = ThreadConnection();
    if (!connection) {
        return true;
    }
    Display* display = connection->Get();
    if (window == DefaultRootWindow(display)) {
        return true;
    }
    const Window owner = RootOwner(display, window);
    return HasType(display, owner, {"_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK"});
}

bool RequestClose(unsigned long window) {
    const ThreadDisplay connection = ThreadConnection();
    if (!connection) {
        return false;
    }
    Display* display = connection->Get();
    XErrorTrap trap(display);
    if (WindowManagerSupports(display, "_NET_CLOSE_WINDOW")) {
        // Source 2: a request from a tool acting for the user.
        SendToWindowManager(display, window, "_NET_CLOSE_WINDOW", {CurrentTime, 2});
        return trap.Finish() == 0;
    }
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    if (!Supports(display, window, deleteWindow)) {
        trap.Finish();
        return false;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    return trap.Finish() == 0;
}

bool WindowExists(unsigned long window) {
    const ThreadDisplay connection = ThreadConnection();
    if (!connection) {
        return false;
    }
    Display* display = connection->Get();
    XErrorTrap trap(display);
    XWindowAttributes attributes{};
    const bool known = XGetWindowAttributes(display, window, &attributes) != 0;
    if (trap.Finish() != 0 || !known) {
        return false;
    }
    return attributes.map_state != IsUnmapped || WmState(display, window) == kIconicState;
}

std::vector<unsigned long> MinimizedWindows() {
    const ThreadDisplay connection = ThreadConnection();
    if (!connection) {
        return {};
    }
    Display* display = connection->Get();
    std::vector<unsigned long> minimized;
    for (const Window window : ApplicationWindows(display)) {
        if (WmState(display, window) == kIconicState) {
            minimized.push_back(window);
        }
    }
    return connection->IsBroken() ? std::vector<unsigned long>{} : minimized;
}

bool RestoreWindow(unsigned long window) {
    const ThreadDisplay connection = ThreadConnection();
    if (!connection) {
        return false;
    }
    Display* display = connection->Get();
    XErrorTrap trap(display);
    XMapWindow(display, window);
    return trap.Finish() == 0;
}

bool ToggleShowingDesktop() {
    const ThreadDisplay connection = ThreadConnection();
    if (!connection) {
        return false;
    }
    Display* display = connection->Get();
    if (!WindowManagerSupports(display, "_NET_SHOWING_DESKTOP")) {
        return false;
    }
    const Window root = DefaultRootWindow(display);
    const auto showing = ReadCardinals(display, root, "_NET_SHOWING_DESKTOP");
    const long wanted = (!showing.empty() && showing.front() != 0) ? 0 : 1;
    XErrorTrap trap(display);
    SendToWindowManager(display, root, "_NET_SHOWING_DESKTOP", {wanted});
    return trap.Finish() == 0;
}

}  // namespace Desktop
}  // namespace Vorn
