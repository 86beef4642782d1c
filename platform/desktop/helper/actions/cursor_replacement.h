#pragma once

#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cursor_owner.h"
#include "vorn/desktop/cursor_image.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

// Showing one cursor in place of the user's, through any connection: the calling thread's (the
// requests) or the keeper's own (CursorKeeper). The cursors are the cursor owner's (OwnedCursors).

// The image in Xcursor's form; null when the image is inconsistent.
using XcursorPixels = std::unique_ptr<XcursorImage, void (*)(XcursorImage*)>;
XcursorPixels ToXcursorPixels(const CursorImage& image);

// Makes the cursor to show in place of the named one on the owner's connection; None when it
// cannot.
using ReplacementMaker = std::function<Cursor(Display* owner, const std::string& name)>;

// Shows a new cursor from `make` in place of each named cursor, all made first and then shown, so
// that a list of hundreds costs one round trip. False when one of them could not be shown; the
// others show all the same.
bool ShowInPlaceOf(Display* display, OwnedCursors& cursors, const ReplacementMaker& make,
                   const std::vector<std::string>& names);
// The same image in place of each.
bool ShowInPlaceOf(Display* display, OwnedCursors& cursors, const CursorMaker& make,
                   const std::vector<std::string>& names);

// Makes a new cursor from `make`, carrying `name` (none when empty), the root window's cursor: the
// desktop background and every window without a cursor of its own (most toolkits' windows with the
// plain arrow) show it.
bool ShowOnRoot(Display* display, OwnedCursors& cursors, const CursorMaker& make,
                const std::string& name);

// Puts each named cursor back as the user's cursor theme draws it, and the theme's arrow on the
// root window; the cursor owners before this helper's are then freed.
bool ShowThemeCursors(Display* display, const std::vector<std::string>& names);

// Whether the pointer is over the desktop background (no window under it).
bool PointerOverRoot(Display* display);

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
