/*
 * Reads window properties into plain vectors and strings, and uses them to find out whether a
 * window manager runs and what it supports. A missing, mistyped or unreadable property comes back
 * as an empty result, so callers cannot tell these cases apart. Sending is different:
 * SendToWindowManager reports nothing, and an X error is left to the caller's trap.
 */
#include "x_properties.h"

#include <X11/extensions/XRes.h>

#include "display_connection.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

namespace {

// Longer properties are cut; nothing read here comes near it.
constexpr long kMaxLongs = 1 << 16;

// Owns the buffer that Xlib allocates and frees it on every return path. It is passed by
// reference, as a copy would free the same buffer twice.
struct Property {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned char* data = nullptr;
    ~Property() { XFree(data); }
};

bool Read(Display* display, Window window, const char* name, Atom type, Property& property) {
    unsigned long remaining = 0;
    ErrorTrap trap(display);
    // The length is in 32-bit units whatever the format, so the bound of 65536 allows 65536 atoms
    // or 262144 characters.
    const int status = XGetWindowProperty(display, window, XInternAtom(display, name, False), 0,
                                          kMaxLongs, False, type, &property.type, &property.format,
                                          &property.count, &remaining, &property.data);
    // On a type mismatch the call still succeeds but gives the actual type and no items, so the
    // type is compared as well.
    return trap.Finish() == 0 && status == Success && property.data && property.type == type;
}

}  // namespace

std::vector<unsigned long> ReadCardinals(Display* display, Window window, const char* name,
                                         Atom type) {
    Property property;
    if (!Read(display, window, name, type, property) || property.format != 32) {
        return {};
    }
    // Xlib hands 32-bit items over as longs.
    const auto* items = reinterpret_cast<const unsigned long*>(property.data);
    return std::vector<unsigned long>(items, items + property.count);
}

std::string ReadText(Display* display, Window window, const char* name, const char* typeName) {
    Property property;
    if (!Read(display, window, name, XInternAtom(display, typeName, False), property) ||
        property.format != 8) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(property.data), property.count);
}

bool WindowManagerRuns(Display* display) {
    const auto check =
        ReadCardinals(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (check.empty()) {
        return false;
    }
    // The property can outlast the window manager that wrote it, so the window it names is queried
    // too. Only the X error counts; the attributes are not used.
    ErrorTrap trap(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, static_cast<Window>(check.front()), &attributes);
    return trap.Finish() == 0;
}

bool WindowManagerSupports(Display* display, const char* feature) {
    if (!WindowManagerRuns(display)) {
        return false;
    }
    const Atom wanted = XInternAtom(display, feature, False);
    for (const unsigned long atom :
         ReadCardinals(display, DefaultRootWindow(display), "_NET_SUPPORTED", XA_ATOM)) {
        if (atom == wanted) {
            return true;
        }
    }
    return false;
}

void SendToWindowManager(Display* display, Window window, const char* type,
                         const std::vector<long>& data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, type, False);
    event.xclient.format = 32;
    // A client message has room for five longs: further ones are dropped, and those not given stay
    // zero.
    for (std::size_t i = 0; i < data.size() && i < 5; ++i) {
        event.xclient.data.l[i] = data[i];
    }
    // A window manager selects the redirect mask on the root window, so these masks bring the
    // message to it.
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

uint32_t PidFromServer(Display* display, Window window) {
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // Client id queries need X-Resource 1.2: a server with 1.1 gives 0 here, while 1.2 goes on.
    if (!XResQueryExtension(display, &eventBase, &errorBase) ||
        !XResQueryVersion(display, &major, &minor) || (major == 1 && minor < 2)) {
        return 0;
    }
    XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    ErrorTrap trap(display);
    const Status status = XResQueryClientIds(display, 1, &spec, &count, &values);
    trap.Finish();
    uint32_t pid = 0;
    if (status == Success) {
        for (long i = 0; i < count; ++i) {
            if (values[i].spec.mask & XRES_CLIENT_ID_PID_MASK) {
                // XResGetClientPid gives -1 when it finds no pid; that becomes 0, on which
                // OwnerPid turns to the property.
                const pid_t found = XResGetClientPid(&values[i]);
                pid = found > 0 ? static_cast<uint32_t>(found) : 0;
            }
        }
        XResClientIdsDestroy(count, values);
    }
    return pid;
}

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
