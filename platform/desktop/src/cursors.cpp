#include "vorn/desktop/cursors.h"

#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include "cursor_replacement.h"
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

// In place of each named cursor and on the root window: every cursor that an earlier run showed in
// place of the same names is replaced then.
bool ShowEverywhere(Display* display, const CursorMaker& make,
                    const std::vector<std::string>& names) {
    OwnedCursors cursors(display);
    const bool shown =
        ShowInPlaceOf(display, cursors, make, names) && ShowOnRoot(display, cursors, make, "");
    if (shown) {
        cursors.ReleaseEarlierOwners();
    }
    return shown;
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
    const CursorMaker make = [images](Display* owner) {
        return XcursorImagesLoadCursor(owner, images);
    };
    const bool replaced = ShowEverywhere(display, make, CursorNames());
    XcursorImagesDestroy(images);
    return replaced;
}

int CursorSize() {
    XConnection* connection = ThreadConnection();
    return connection ? XcursorGetDefaultSize(connection->Get()) : 0;
}

bool ReplaceCursors(const CursorImage& image, const std::vector<std::string>& names) {
    const XcursorPixels pixels = ToXcursorPixels(image);
    if (!pixels) {
        return false;
    }
    Display* display = CursorDisplay("Vorn::Desktop::ReplaceCursors");
    if (!display) {
        return false;
    }
    const CursorMaker make = [&pixels](Display* owner) {
        return XcursorImageLoadCursor(owner, pixels.get());
    };
    return ShowEverywhere(display, make, names);
}

bool RestoreCursors() {
    return RestoreCursors(CursorNames());
}

bool RestoreCursors(const std::vector<std::string>& names) {
    Display* display = CursorDisplay("Vorn::Desktop::RestoreCursors");
    return display && ShowThemeCursors(display, names);
}

}  // namespace Desktop
}  // namespace Vorn
