#include "top_level_windows.h"

#include <X11/Xlib.h>

namespace vellix::testing {
namespace {

// A window may go between the listing and the questions about it (a program ending, say): the
// error that follows must not end the test, which Xlib's own handler does.
int IgnoreError(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

std::vector<TopLevelWindow> ViewableTopLevelWindows(const std::string& display) {
    std::vector<TopLevelWindow> windows;
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) {
        return windows;
    }
    const auto previousHandler = XSetErrorHandler(IgnoreError);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(connection, DefaultRootWindow(connection), &root, &parent, &children, &count)) {
        for (unsigned int index = 0; index < count; ++index) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(connection, children[index], &attributes) ||
                attributes.map_state != IsViewable) {
                continue;
            }
            char* name = nullptr;
            XFetchName(connection, children[index], &name);
            windows.push_back({name ? name : "", attributes.width, attributes.height});
            XFree(name);
        }
        XFree(children);
    }
    XSync(connection, False);
    XSetErrorHandler(previousHandler);
    XCloseDisplay(connection);
    return windows;
}

}  // namespace vellix::testing
