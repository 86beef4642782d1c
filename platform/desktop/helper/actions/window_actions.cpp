/*
 * Answers requests about single windows and about the desktop as a whole, such as closing,
 * restoring or listing the minimised ones. Each handler first takes its arguments and the thread's
 * display, and returns the refusal as it stands when either fails. Requests that change something
 * run under an ErrorTrap, whose Finish result decides between Done and Failed. Window state is
 * read from properties that other clients set, so each read allows for a missing one.
 */
#include "window_actions.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <optional>
#include <set>

#include "display_connection.h"
#include "vorn/desktop/desktop_protocol.h"
#include "x_properties.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

namespace {

constexpr long kIconicState = 3;  // ICCCM WM_STATE

// The top of the window's owner chain (WM_TRANSIENT_FOR), stopping at a loop.
Window RootOwner(Display* display, Window window) {
    // The set starts with the window itself, so a chain that leads back to it ends too: with A
    // owned by B and B by A, the walk moves to B, finds A already seen and returns B.
    std::set<Window> seen{window};
    for (;;) {
        Window owner = None;
        ErrorTrap trap(display);
        const Status found = XGetTransientForHint(display, window, &owner);
        // A hint that names the root ends the walk at the current window, so the root is not taken
        // for an owner. An X error, such as a window destroyed on the way, ends it as well, with
        // the last window reached as the answer.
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
        // The atoms come from another client's property and may name nothing. The trap takes that
        // error, and the null name counts as no match.
        ErrorTrap trap(display);
        char* name = XGetAtomName(display, atom);
        trap.Finish();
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
    ErrorTrap trap(display);
    const Status read = XGetWMProtocols(display, window, &protocols, &count);
    trap.Finish();
    bool found = false;
    for (int i = 0; read && i < count; ++i) {
        found = found || protocols[i] == protocol;
    }
    XFree(protocols);
    return found;
}

// WM_STATE is a property whose type is the atom of the same name, and its first item is the state.
// A missing property gives 0, which is also the withdrawn state, so it does not pass for
// kIconicState.
long WmState(Display* display, Window window) {
    const auto state =
        ReadCardinals(display, window, "WM_STATE", XInternAtom(display, "WM_STATE", False));
    return state.empty() ? 0 : static_cast<long>(state.front());
}

std::vector<Window> ApplicationWindows(Display* display) {
    std::vector<Window> windows;
    if (WindowManagerRuns(display)) {
        // The stacking list comes first because it runs from bottom to top, the order
        // MinimizedWindows reports. The plain client list is not in stacking order and is read
        // only when the first gives nothing.
        for (const char* list : {"_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST"}) {
            for (const unsigned long id :
                 ReadCardinals(display, DefaultRootWindow(display), list, XA_WINDOW)) {
                windows.push_back(static_cast<Window>(id));
            }
            if (!windows.empty()) {
                break;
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

// The window a request names; nothing when its argument is not one window id.
std::optional<Window> ReadWindow(UserHelpers::FieldReader& fields) {
    const auto id = fields.Unsigned();
    // ReadWhole has to come first: the id is dereferenced only once it has passed.
    if (!ReadWhole(fields) || *id > kLargestWindowId) {
        return std::nullopt;
    }
    return static_cast<Window>(*id);
}

// The calling thread's display for a request that names one window (`window`); null, with
// `refused` the answer, when the argument is not one window id or no display can be opened.
Display* WindowRequestDisplay(UserHelpers::FieldReader& fields, Window& window, Reply& refused) {
    const auto named = ReadWindow(fields);
    if (!named) {
        refused = BadArguments();
        return nullptr;
    }
    window = *named;
    return RequestDisplay(refused);
}

Reply YesOrNo(bool yes) {
    return Done(yes ? "1" : "0");
}

// With an empty event mask the message goes to the client that created the window, which is how
// WM_PROTOCOLS messages are delivered. The caller's trap notices a window that has gone.
void SendCloseProtocol(Display* display, Window window, Atom deleteWindow) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
}

}  // namespace

Reply IsShellWindow(UserHelpers::FieldReader& fields) {
    Reply refused;
    Window window = None;
    Display* display = WindowRequestDisplay(fields, window, refused);
    if (display == nullptr) {
        return refused;
    }
    if (window == DefaultRootWindow(display)) {
        return Done("1");
    }
    // A dialog owned by a panel need not carry the dock type itself, so the type is read from the
    // top of its owner chain.
    const Window owner = RootOwner(display, window);
    return YesOrNo(
        HasType(display, owner, {"_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK"}));
}

Reply RequestClose(UserHelpers::FieldReader& fields) {
    Reply refused;
    Window window = None;
    Display* display = WindowRequestDisplay(fields, window, refused);
    if (display == nullptr) {
        return refused;
    }
    // One trap covers both ways of closing. Done means that the request went out without an X
    // error, not that the window has closed: its program may still ask the user or ignore it.
    ErrorTrap trap(display);
    if (WindowManagerSupports(display, "_NET_CLOSE_WINDOW")) {
        // Source 2: a request from a tool acting for the user.
        SendToWindowManager(display, window, "_NET_CLOSE_WINDOW", {CurrentTime, 2});
        return trap.Finish() == 0 ? Done() : Failed("the close request cannot be made");
    }
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    if (!Supports(display, window, deleteWindow)) {
        trap.Finish();
        return Failed("the window takes no close request");
    }
    SendCloseProtocol(display, window, deleteWindow);
    return trap.Finish() == 0 ? Done() : Failed("the close request cannot be made");
}

Reply WindowExists(UserHelpers::FieldReader& fields) {
    Reply refused;
    Window window = None;
    Display* display = WindowRequestDisplay(fields, window, refused);
    if (display == nullptr) {
        return refused;
    }
    ErrorTrap trap(display);
    XWindowAttributes attributes{};
    const bool known = XGetWindowAttributes(display, window, &attributes) != 0;
    const int error = trap.Finish();
    if (error != 0 || !known) {
        return Done("0");
    }
    // A minimised window is normally unmapped, just like a withdrawn one, and WM_STATE tells them
    // apart: unmapped with state 3 gives "1", unmapped with state 0 gives "0". A mapped window
    // inside an unmapped parent still counts as existing.
    return YesOrNo(attributes.map_state != IsUnmapped || WmState(display, window) == kIconicState);
}

Reply MinimizedWindows(UserHelpers::FieldReader& fields) {
    Reply refused;
    Display* display = BareRequestDisplay(fields, refused);
    if (display == nullptr) {
        return refused;
    }
    UserHelpers::FieldWriter minimized;
    std::size_t count = 0;
    for (const Window window : ApplicationWindows(display)) {
        // Once kMostWindows ids are written, further windows are skipped without reading their
        // state. With the bottom of the stack first, those nearest the top are the ones left out.
        if (count < kMostWindows && WmState(display, window) == kIconicState) {
            minimized.Add(static_cast<std::uint64_t>(window));
            ++count;
        }
    }
    return Done(minimized.Text());
}

Reply RestoreWindow(UserHelpers::FieldReader& fields) {
    Reply refused;
    Window window = None;
    Display* display = WindowRequestDisplay(fields, window, refused);
    if (display == nullptr) {
        return refused;
    }
    ErrorTrap trap(display);
    XMapWindow(display, window);
    return trap.Finish() == 0 ? Done() : Failed("the window cannot be shown again");
}

Reply ToggleShowingDesktop(UserHelpers::FieldReader& fields) {
    Reply refused;
    Display* display = BareRequestDisplay(fields, refused);
    if (display == nullptr) {
        return refused;
    }
    if (!WindowManagerSupports(display, "_NET_SHOWING_DESKTOP")) {
        return Failed("no window manager offers to show the desktop");
    }
    const Window root = DefaultRootWindow(display);
    const auto showing = ReadCardinals(display, root, "_NET_SHOWING_DESKTOP");
    // A missing property counts as not showing: no value or 0 asks for 1, and 1 asks for 0.
    const long wanted = (!showing.empty() && showing.front() != 0) ? 0 : 1;
    ErrorTrap trap(display);
    SendToWindowManager(display, root, "_NET_SHOWING_DESKTOP", {wanted});
    return trap.Finish() == 0 ? Done() : Failed("the window manager cannot be asked");
}

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
