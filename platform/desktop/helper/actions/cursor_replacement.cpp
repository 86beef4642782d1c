#include "cursor_replacement.h"

#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>

#include "cursor_names.h"
#include "cursor_owner.h"
#include "display_connection.h"
#include "helper_events.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

namespace {

// The cursor library takes the display's theme from the display's resources, which any client of
// the display sets, and opens the theme's cursor files in each search folder: a theme that is no
// folder's name ("../../tmp/x") would lead it to a file another program chose, a FIFO that holds
// it for good or a device. Such a theme is replaced on the connection by the default one, which
// the library looks in anyway (it takes no theme back to none).
void KeepThemeInSearchPath(Display* owner) {
    const char* theme = XcursorGetTheme(owner);
    if (theme && !IsThemeName(theme)) {
        HELPER_LOG(Failure) << "the display's cursor theme \"" << theme
                            << "\" is no theme's name; the default theme serves";
        XcursorSetTheme(owner, "default");
    }
}

// The theme's cursor of the name, or the core font's shape of it; a name that neither knows gets
// the plain arrow.
Cursor ThemeCursor(Display* owner, const std::string& name) {
    KeepThemeInSearchPath(owner);
    const Cursor cursor = XcursorLibraryLoadCursor(owner, name.c_str());
    return cursor != None ? cursor : XcursorLibraryLoadCursor(owner, "left_ptr");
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
    ErrorTrap trap(display);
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
// also when another program made them (the service was restarted while they showed).
bool ShowInPlaceOf(Display* display, OwnedCursors& cursors, const ReplacementMaker& make,
                   const std::vector<std::string>& names) {
    std::vector<std::pair<Cursor, const std::string*>> made;
    for (const std::string& name : names) {
        const Cursor cursor =
            cursors.Make([&make, &name](Display* owner) { return make(owner, name); }, name);
        if (cursor != None) {
            made.emplace_back(cursor, &name);
        }
    }
    if (!cursors.Ready()) {
        return false;
    }
    ErrorTrap trap(display);
    for (const auto& replacement : made) {
        XFixesChangeCursorByName(display, replacement.first, replacement.second->c_str());
    }
    return trap.Finish() == 0 && made.size() == names.size();
}

bool ShowInPlaceOf(Display* display, OwnedCursors& cursors, const CursorMaker& make,
                   const std::vector<std::string>& names) {
    return ShowInPlaceOf(
        display, cursors, [&make](Display* owner, const std::string&) { return make(owner); },
        names);
}

// The root window's cursor cannot be read back, and is often none of the named ones (the server's
// default, or a window manager's cursor of the core font): it is set outright, and
// ShowThemeCursors gives the root the theme's arrow, which desktops set there.
bool ShowOnRoot(Display* display, OwnedCursors& cursors, const CursorMaker& make,
                const std::string& name) {
    const Cursor cursor = cursors.Make(make, name);
    return cursor != None && cursors.Ready() && SetRootCursor(display, cursor);
}

bool ShowThemeCursors(Display* display, const std::vector<std::string>& names) {
    OwnedCursors cursors(display);
    const ReplacementMaker fromTheme = ThemeCursor;
    bool restored = ShowInPlaceOf(display, cursors, fromTheme, names);
    restored = ShowOnRoot(
                   display, cursors, [](Display* owner) { return ThemeCursor(owner, "left_ptr"); },
                   "left_ptr") &&
               restored;
    if (restored) {
        cursors.ReleaseEarlierOwners();
    }
    return restored;
}

bool PointerOverRoot(Display* display) {
    Window root = None, child = None;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    return XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY,
                         &windowX, &windowY, &mask) &&
           child == None;
}

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
