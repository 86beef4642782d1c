#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Vorn {
namespace Desktop {

// The desktop's named cursors (the names toolkits load from the cursor theme: "left_ptr",
// "xterm", "hand2", ...), replaced for every window at once (XFixes) and put back from the theme.
// A replacement also becomes the root window's cursor, which the desktop background and every
// window without a cursor of its own show; putting the cursors back gives the root the theme's
// arrow (what the root showed before cannot be read back). Cursors that programs load after a
// replacement show the user's theme: CursorKeeper follows them.

// Every cursor name a program can show on the desktop now: each shape name of the core cursor
// font and each cursor of the user's cursor theme (XCURSOR_THEME or the desktop's Xcursor.theme,
// then "default"), with the themes it inherits, as found along Xcursor's search path (XCURSOR_PATH,
// else ~/.icons, /usr/share/icons, ...); sorted, each once. For a service outside the session,
// the session user's variables, home folder and rights. ReplaceCursors and RestoreCursors without
// a list act on these; the theme is read anew at each call, as the user may choose another.
std::vector<std::string> CursorNames();

// Shows the cursor of the file (Xcursor format) in place of every named cursor and on the root
// window. False when there is no desktop, the file cannot be read or the server lacks XFixes.
bool ReplaceCursors(const std::string& cursorFile);

// A cursor image: premultiplied ARGB pixels, row by row from the top, with the hot spot.
struct CursorImage {
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<uint32_t> argb;
};

// The side, in pixels, that the desktop asks cursors to be drawn at: Xcursor's size (XCURSOR_SIZE,
// else the desktop's Xcursor.size resource, else one derived from its resolution). 0 without a
// desktop.
int CursorSize();

// Shows the image in place of each of the named cursors and on the root window. False when there
// is no desktop, the server lacks XFixes or the image is inconsistent.
bool ReplaceCursors(const CursorImage& image, const std::vector<std::string>& names);

// Puts the named cursors back as the user's cursor theme draws them, and the theme's arrow on the
// root window.
bool RestoreCursors(const std::vector<std::string>& names);

// Puts every named cursor back as the user's cursor theme draws it (the core cursor font where
// the theme has none), and the theme's arrow on the root window.
bool RestoreCursors();

}  // namespace Desktop
}  // namespace Vorn
