#include "vorn/desktop/cursors.h"

#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <functional>

#include "vorn/application/log_hook.h"
#include "vorn/desktop/x_connection.h"

namespace Vorn {
namespace Desktop {

namespace {

Display* CursorDisplay(const char* caller) {
    XConnection* connection = ThreadConnection();
    if (!connection) {
        return nullptr;
    }
    int eventBase = 0, errorBase = 0;
    if (!XFixesQueryExtension(connection->Get(), &eventBase, &errorBase)) {
        VORN_HOOK_LOG(caller, LogFailure) << "the X server offers no XFixes; cursors unchanged";
        return nullptr;
    }
    return connection->Get();
}

// Shows a new cursor from `load` in place of each named cursor. The server points every window
// that shows a named cursor at the replacement itself, so each name gets a replacement carrying
// that name: RestoreCursors finds them by it.
bool ReplaceNamed(Display* display, const std::function<Cursor()>& load,
                  const std::vector<std::string>& names) {
    XErrorTrap trap(display);
    bool loaded = true;
    for (const std::string& name : names) {
        const Cursor cursor = load();
        if (cursor == None) {
            loaded = false;
            break;
        }
        XFixesSetCursorName(display, cursor, name.c_str());
        XFixesChangeCursorByName(display, cursor, name.c_str());
        XFreeCursor(display, cursor);
    }
    return trap.Finish() == 0 && loaded;
}

}  // namespace

const std::vector<std::string>& CursorNames() {
    static const std::vector<std::string> names = {"left_ptr",
                                                   "default",
                                                   "arrow",
                                                   "top_left_arrow",
                                                   "xterm",
                                                   "text",
                                                   "hand1",
                                                   "hand2",
                                                   "pointer",
                                                   "watch",
                                                   "wait",
                                                   "left_ptr_watch",
                                                   "progress",
                                                   "crosshair",
                                                   "cross",
                                                   "question_arrow",
                                                   "help",
                                                   "fleur",
                                                   "move",
                                                   "all-scroll",
                                                   "size_all",
                                                   "sb_h_double_arrow",
                                                   "sb_v_double_arrow",
                                                   "ew-resize",
                                                   "ns-resize",
                                                   "size_hor",
                                                   "size_ver",
                                                   "size_fdiag",
                                                   "size_bdiag",
                                                   "nwse-resize",
                                                   "nesw-resize",
                                                   "top_left_corner",
                                                   "top_right_corner",
                                                   "bottom_left_corner",
                                                   "bottom_right_corner",
                                                   "not-allowed",
                                                   "crossed_circle",
                                                   "pencil",
                                                   "center_ptr",
                                                   "up-arrow",
                                                   "sb_up_arrow"};
    return names;
}

bool ReplaceCursors(const std::string& cursorFile) {
    Display* display = CursorDisplay("Vorn::Desktop::ReplaceCursors");
    if (!display) {
        return false;
    }
    XcursorImages* images =
        XcursorFilenameLoadImages(cursorFile.c_str(), XcursorGetDefaultSize(display));
    if (!images) {
        VORN_HOOK_LOG("Vorn::Desktop::ReplaceCursors", LogFailure)
            << "cannot read the cursor file \"" << cursorFile << "\"";
        return false;
    }
    const bool replaced = ReplaceNamed(
        display, [display, images] { return XcursorImagesLoadCursor(display, images); },
        CursorNames());
    XcursorImagesDestroy(images);
    return replaced;
}

int CursorSize() {
    XConnection* connection = ThreadConnection();
    return connection ? XcursorGetDefaultSize(connection->Get()) : 0;
}

bool ReplaceCursors(const CursorImage& image, const std::vector<std::string>& names) {
    if (image.width <= 0 || image.height <= 0 ||
        image.argb.size() !=
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
        return false;
    }
    Display* display = CursorDisplay("Vorn::Desktop::ReplaceCursors");
    if (!display) {
        return false;
    }
    XcursorImage* pixels = XcursorImageCreate(image.width, image.height);
    if (!pixels) {
        return false;
    }
    pixels->xhot = static_cast<XcursorDim>(image.hotX);
    pixels->yhot = static_cast<XcursorDim>(image.hotY);
    std::copy(image.argb.begin(), image.argb.end(), pixels->pixels);
    const bool replaced = ReplaceNamed(
        display, [display, pixels] { return XcursorImageLoadCursor(display, pixels); }, names);
    XcursorImageDestroy(pixels);
    return replaced;
}

bool RestoreCursors() {
    return RestoreCursors(CursorNames());
}

bool RestoreCursors(const std::vector<std::string>& names) {
    Display* display = CursorDisplay("Vorn::Desktop::RestoreCursors");
    if (!display) {
        return false;
    }
    bool restored = true;
    for (const std::string& name : names) {
        // The theme's cursor, or the core font's shape of that name; a name that neither knows
        // must not keep the replacement, so it gets the plain arrow.
        Cursor original = XcursorLibraryLoadCursor(display, name.c_str());
        if (original == None) {
            original = XcursorLibraryLoadCursor(display, "left_ptr");
        }
        if (original == None) {
            restored = false;
            continue;
        }
        XErrorTrap trap(display);
        // Named, the restored cursor is found by the next replacement too: a cursor of the core
        // font (the theme has none of that name) carries no name of its own.
        XFixesSetCursorName(display, original, name.c_str());
        XFixesChangeCursorByName(display, original, name.c_str());
        XFreeCursor(display, original);
        restored = trap.Finish() == 0 && restored;
    }
    return restored;
}

}  // namespace Desktop
}  // namespace Vorn
