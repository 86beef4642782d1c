/*
 * Fetches the clipboard of an X display in one requested format. A temporary window asks the
 * clipboard's owner to convert the content, waits up to five seconds for the answer and reads it
 * from a property on that window. No owner, a refusal, a timeout or data that is not 8-bit gives
 * an empty optional.
 */
#include "desktop_rig/x_clipboard.h"

#include <X11/Xlib.h>

#include <chrono>
#include <thread>

namespace DesktopRig {

namespace {

std::optional<std::string> ReadProperty(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::optional<std::string> bytes;
    // The length counts 32-bit units, so up to 64 MiB is read. Content sent in increments is
    // announced by a property of format 32 and therefore gives no bytes.
    if (XGetWindowProperty(display, window, property, 0, 1 << 24, True, AnyPropertyType, &type,
                           &format, &count, &remaining, &data) == Success &&
        data && format == 8) {
        // The count is passed because the data may contain zero bytes.
        bytes = std::string(reinterpret_cast<const char*>(data), count);
    }
    XFree(data);
    return bytes;
}

}  // namespace

std::optional<std::string> ClipboardContent(Display* display, const std::string& target) {
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom property = XInternAtom(display, "VORN_RIG_CLIPBOARD", False);
    XConvertSelection(display, XInternAtom(display, "CLIPBOARD", False),
                      XInternAtom(display, target.c_str(), False), property, window, CurrentTime);
    XFlush(display);
    std::optional<std::string> bytes;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    XEvent event;
    for (;;) {
        if (XCheckTypedWindowEvent(display, window, SelectionNotify, &event)) {
            // None means the conversion failed or the clipboard has no owner.
            if (event.xselection.property != None) {
                bytes = ReadProperty(display, window, property);
            }
            break;
        }
        if (std::chrono::steady_clock::now() > until) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XDestroyWindow(display, window);
    XSync(display, False);
    return bytes;
}

}  // namespace DesktopRig
