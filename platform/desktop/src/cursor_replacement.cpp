#include "cursor_replacement.h"

#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>

#include "vorn/desktop/x_connection.h"

namespace Vorn {
namespace Desktop {

namespace {

// The theme's cursor of that name, or the core font's shape of it; a name that neither knows gets
// the plain arrow. Named, so that the next replacement finds it too: a cursor of the core font
// carries no name of its own.
Cursor ThemeCursor(Display* display, const std::string& name) {
    Cursor cursor = XcursorLibraryLoadCursor(display, name.c_str());
    if (cursor == None) {
        cursor = XcursorLibraryLoadCursor(display, "left_ptr");
    }
    if (cursor != None) {
        XFixesSetCursorName(display, cursor, name.c_str());
    }
    return cursor;
}

// The ids of the pointers that draw a cursor (XInput 2's master pointers); none when the server
// lacks XInput 2.
std::vector<int> MasterPointers(Display* display) {
    int opcode = 0, eventBase = 0, errorBase = 0;
    int major = 2, minor = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &eventBase, &errorBase) ||
        XIQueryVersion(display, &major, &minor) != Success) {
        return {};
    }
    std::vector<int> pointers;
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllMasterDevices, &count);
    for (int index = 0; devices && index < count; ++index) {
        if (devices[index].use == XIMasterPointer) {
            pointers.push_back(devices[index].deviceid);
        }
    }
    XIFreeDeviceInfo(devices);
    return pointers;
}

// The root window's cursor, also as its cursor for each pointer. A window manager may give the
// root a cursor for the pointer device (openbox does); that one shows before the window's, and a
// replacement by name never reaches it. (Taking it away would not help: the root then shows the
// server's default cursor for that pointer.)
bool SetRootCursor(Display* display, Cursor cursor) {
    const Window root = DefaultRootWindow(display);
    XErrorTrap trap(display);
    XDefineCursor(display, root, cursor);
    for (const int pointer : MasterPointers(display)) {
        XIDefineCursor(display, pointer, root, cursor);
    }
    return trap.Finish() == 0;
}

}  // namespace

XcursorPixels ToXcursorPixels(const CursorImage& image) {
    XcursorPixels none(nullptr, XcursorImageDestroy);
    if (image.width <= 0 || image.height <= 0 ||
        image.argb.size() !=
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
        return none;
    }
    XcursorPixels pixels(XcursorImageCreate(image.width, image.height), XcursorImageDestroy);
    if (!pixels) {
        return none;
    }
    pixels->xhot = static_cast<XcursorDim>(image.hotX);
    pixels->yhot = static_cast<XcursorDim>(image.hotY);
    std::copy(image.argb.begin(), image.argb.end(), pixels->pixels);
    return pixels;
}

// The server points every window and every cursor id that shows a named cursor at the replacement
// itself, so each name gets a replacement carrying that name: ShowThemeCursors finds them by it,
// also when another process made them (the service was restarted while they showed).
bool ShowInPlaceOf(Display* display, const CursorMaker& make,
                   const std::vector<std::string>& names) {
    XErrorTrap trap(display);
    bool made = true;
    for (const std::string& name : names) {
        const Cursor cursor = make();
        if (cursor == None) {
            made = false;
            break;
        }
        XFixesSetCursorName(display, cursor, name.c_str());
        XFixesChangeCursorByName(display, cursor, name.c_str());
        XFreeCursor(display, cursor);
    }
    return trap.Finish() == 0 && made;
}

// The root window's cursor cannot be read back, and is often none of the named ones (the server's
// default, or a window manager's cursor of the core font): it is set outright, and
// ShowThemeCursors gives the root the theme's arrow, which desktops set there.
bool ShowOnRoot(Display* display, const CursorMaker& make) {
    const Cursor cursor = make();
    if (cursor == None) {
        return false;
    }
    const bool shown = SetRootCursor(display, cursor);
    XFreeCursor(display, cursor);  // the root window holds it from here on
    return shown;
}

bool ShowThemeCursors(Display* display, const std::vector<std::string>& names) {
    bool restored = true;
    for (const std::string& name : names) {
        const Cursor original = ThemeCursor(display, name);
        if (original == None) {
            restored = false;
            continue;
        }
        XErrorTrap trap(display);
        XFixesChangeCursorByName(display, original, name.c_str());
        XFreeCursor(display, original);
        restored = trap.Finish() == 0 && restored;
    }
    const Cursor arrow = ThemeCursor(display, "left_ptr");
    if (arrow == None) {
        return false;
    }
    const bool rootRestored = SetRootCursor(display, arrow);
    XFreeCursor(display, arrow);
    return rootRestored && restored;
}

bool PointerOverRoot(Display* display) {
    Window root = None, child = None;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    return XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY,
                         &windowX, &windowY, &mask) &&
           child == None;
}

}  // namespace Desktop
}  // namespace Vorn
