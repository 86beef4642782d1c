/*
 * Lists the top-level windows and reads or changes which one is active, with a separate path for a
 * display without a window manager. A listing goes from Candidates, which picks the windows,
 * through Describe, which reads each one, to AddWindow, which writes its fields. With a window
 * manager, its root window properties give the answers and activation is a message to it; without
 * one, the window tree and the input focus are used directly.
 */
#include "window_list.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <optional>
#include <vector>

#include "display_connection.h"
#include "helper_events.h"
#include "vorn/desktop/desktop_protocol.h"
#include "x_properties.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

namespace {

struct WindowInfo {
    Window id = 0;
    uint32_t pid = 0;
    std::string className;
    std::string title;
    bool visible = false;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The server's own record is preferred to _NET_WM_PID, which the client writes itself; the
// property is read only when the server gives 0.
uint32_t OwnerPid(Display* display, Window window) {
    if (const uint32_t pid = PidFromServer(display, window)) {
        return pid;
    }
    const auto announced = ReadCardinals(display, window, "_NET_WM_PID");
    return announced.empty() ? 0 : static_cast<uint32_t>(announced.front());
}

// WM_CLASS holds an instance name and a class name. Only the class is returned, but Xlib allocates
// both and both have to be freed. The result is empty when the window sets no class, which
// ListWindows uses as a filter when no window manager runs.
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

// The EWMH title is defined as UTF-8, so it comes before the older WM_NAME, which is read only
// when the first is missing or empty.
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
    ErrorTrap trap(display);
    XWindowAttributes attributes{};
    const bool known = XGetWindowAttributes(display, window, &attributes) != 0;
    if (trap.Finish() != 0 || !known) {
        return std::nullopt;  // gone meanwhile
    }
    WindowInfo info;
    info.id = window;
    info.visible = attributes.map_state == IsViewable;
    Window child = 0;
    // The attributes give a position relative to the parent, which is often a window manager's
    // frame. Translating the window's own corner gives root coordinates: at 4,24 in a borderless
    // frame at 100,200, it comes out as 104,224.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &info.x, &info.y,
                          &child);
    info.width = attributes.width;
    info.height = attributes.height;
    info.className = CutText(ClassName(display, window), kLongestName);
    info.title = CutText(Title(display, window), kLongestName);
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
    // Climbs one parent at a time: with 10 under the root, 20 in 10 and 30 in 20, a focus on 30
    // gives 10. Parent 0 means that the window is the root itself. If a query fails, the last
    // window reached is returned.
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

// Whoever reads the list depends on this order of fields, so a change here has to be made at both
// ends. Positions are signed because a window may lie to the left of the screen's origin or above
// it.
void AddWindow(UserHelpers::FieldWriter& list, const WindowInfo& info) {
    list.Add(static_cast<std::uint64_t>(info.id))
        .Add(static_cast<std::uint64_t>(info.pid))
        .Add(info.className)
        .Add(info.title)
        .Add(static_cast<std::uint64_t>(info.visible ? 1 : 0))
        .Add(static_cast<std::int64_t>(info.x))
        .Add(static_cast<std::int64_t>(info.y))
        .Add(static_cast<std::int64_t>(info.width))
        .Add(static_cast<std::int64_t>(info.height));
}

// Windows listed without a window manager are the root's children that name their class: that
// leaves out helper windows such as this helper's own clipboard window.
std::vector<Window> Candidates(Display* display, bool& needClass) {
    needClass = !WindowManagerRuns(display);
    if (needClass) {
        return RootChildren(display);
    }
    std::vector<Window> candidates;
    for (const unsigned long id :
         ReadCardinals(display, DefaultRootWindow(display), "_NET_CLIENT_LIST", XA_WINDOW)) {
        candidates.push_back(static_cast<Window>(id));
    }
    return candidates;
}

std::optional<Window> ReadWindow(UserHelpers::FieldReader& fields) {
    const auto id = fields.Unsigned();
    // ReadWhole has to pass before the id is dereferenced. Zero is refused because it is None,
    // which names no window.
    if (!ReadWhole(fields) || *id == 0 || *id > kLargestWindowId) {
        return std::nullopt;
    }
    return static_cast<Window>(*id);
}

}  // namespace

Reply ListWindows(UserHelpers::FieldReader& fields) {
    Reply refused;
    Display* display = BareRequestDisplay(fields, refused);
    if (display == nullptr) {
        return refused;
    }
    bool needClass = false;
    std::string list;
    std::size_t listed = 0;
    std::size_t leftOut = 0;
    for (const Window window : Candidates(display, needClass)) {
        const auto info = Describe(display, window);
        if (!info || (needClass && info->className.empty())) {
            continue;
        }
        // Each window is written on its own first, so that it goes into the list whole or not at
        // all.
        UserHelpers::FieldWriter one;
        AddWindow(one, *info);
        // The loop goes on after leaving one out: a window with long names may not fit where a
        // later one with shorter names still does.
        if (listed == kMostWindows || list.size() + one.Size() > kLargestValue) {
            ++leftOut;
            continue;
        }
        list += one.Text();
        ++listed;
    }
    if (leftOut > 0) {
        HELPER_LOG(Info) << leftOut << " windows are left out of a list of " << listed;
    }
    return Done(list);
}

Reply ActiveWindow(UserHelpers::FieldReader& fields) {
    Reply refused;
    Display* display = BareRequestDisplay(fields, refused);
    if (display == nullptr) {
        return refused;
    }
    std::optional<Window> active;
    if (WindowManagerRuns(display)) {
        const auto named =
            ReadCardinals(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        if (!named.empty() && named.front() != 0) {
            active = static_cast<Window>(named.front());
        }
    } else {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        // None and PointerRoot are special values, not windows to climb from, so both give the
        // empty answer.
        if (focus != None && focus != PointerRoot) {
            active = TopLevelOf(display, focus);
        }
    }
    return Done(active ? std::to_string(*active) : std::string());
}

Reply ActivateWindow(UserHelpers::FieldReader& fields) {
    const auto window = ReadWindow(fields);
    if (!window) {
        return BadArguments();
    }
    Reply refused;
    Display* display = RequestDisplay(refused);
    if (display == nullptr) {
        return refused;
    }
    ErrorTrap trap(display);
    if (WindowManagerRuns(display)) {
        // Source 2: a request from a tool acting for the user.
        SendToWindowManager(display, *window, "_NET_ACTIVE_WINDOW", {2, CurrentTime});
    } else {
        // Setting the focus on a window that is not viewable is an X error, so the window is
        // mapped and raised first.
        XMapRaised(display, *window);
        XSync(display, False);
        XSetInputFocus(display, *window, RevertToParent, CurrentTime);
    }
    // With a window manager, Done says only that the request was sent; the manager decides whether
    // to follow it.
    return trap.Finish() == 0 ? Done() : Failed("the window cannot be activated");
}

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
