#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vorn/desktop/cursor_image.h"

namespace Vorn {
namespace Desktop {

// The desktop's named cursors (the names toolkits load from the cursor theme: "left_ptr",
// "xterm", "hand2", ...), replaced for every window at once and put back from the user's theme
// by the desktop helper (desktop_helper.h; XFixes, Xcursor). A replacement also becomes the root
// window's cursor, which the desktop background and every window without a cursor of its own
// show; putting the cursors back gives the root the theme's arrow. The helper puts back what it
// replaced itself when it ends (the program stops, or the desktop changes hands). Every call
// fails cleanly (logged) when the helper cannot be asked or no desktop can be reached.

// Every cursor name a program can show on the desktop now (the core cursor font's and the user's
// theme's, as the helper finds them with the user's settings); sorted, each once, at most
// kMostCursorNames. Empty when the helper cannot tell.
std::vector<std::string> CursorNames();

// The side, in pixels, that the desktop asks cursors to be drawn at (Xcursor's size). 0 when the
// helper cannot tell.
int CursorSize();

// Shows the image in place of each of the named cursors and on the root window; with
// `keepShown`, also over what programs load later (new windows, a window manager's root cursor)
// until RestoreCursors. False when the image is inconsistent, or the helper cannot be asked or
// could not replace them all.
bool ReplaceCursors(const CursorImage& image, const std::vector<std::string>& names,
                    bool keepShown);

// Puts the named cursors back as the user's cursor theme draws them, and the theme's arrow on the
// root window; the keeping ends.
bool RestoreCursors(const std::vector<std::string>& names);

}  // namespace Desktop
}  // namespace Vorn
