#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace Vorn {
namespace Desktop {
namespace Helper {

// Where cursor themes are looked for and which one is asked for, as Xcursor finds them.
struct CursorThemeSearch {
    // Folders separated by ':' (XCURSOR_PATH, else Xcursor's own default); "~" stands for `home`.
    std::string path;
    std::string home;
    // The theme the desktop asks for; empty for none. "default" is looked at after it, as Xcursor
    // does for a cursor the theme lacks.
    std::string theme;
};

// Whether `name` names one folder of the search path: no '/', ".", ".." nor empty. A theme from
// elsewhere (the display's resources, an index.theme) that is none is not looked for.
bool IsThemeName(const std::string& name);

// Every shape name of the core cursor font ("X_cursor" to "xterm").
const std::vector<std::string>& CoreCursorFontNames();

// The name of every cursor file in the cursors folder of the theme and of each theme it inherits
// (index.theme's Inherits=), found along the search path; sorted, each name once. The walk is
// bounded: 32 themes, 4096 names, and the search path's first 32 folders within its first 8 KiB
// (what is left out is logged).
std::vector<std::string> ThemeCursorNames(const CursorThemeSearch& search);

// Every cursor name a program can show on the display now: each shape name of the core cursor
// font and each cursor of the user's cursor theme (XCURSOR_THEME or the display's Xcursor.theme,
// then "default") with the themes it inherits, as found along Xcursor's search path (XCURSOR_PATH,
// else ~/.icons, /usr/share/icons, ...); sorted, each once. Read anew at each call, as the user may
// choose another theme.
std::vector<std::string> CursorNames(Display* display);

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
