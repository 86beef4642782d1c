/*
 * Holds the fixed list of cursor role names, built on the first call and handed by reference to
 * every caller.
 */
#include "button/cursor_roles.h"

namespace system_mouse_cursor {

const std::vector<std::string>& CursorRoles() {
    static const std::vector<std::string> roles = {
        "AppStarting", "Arrow",    "Crosshair", "Hand",    "Help",    "IBeam",
        "NWPen",       "No",       "Person",    "Pin",     "SizeAll", "SizeNESW",
        "SizeNS",      "SizeNWSE", "SizeWE",    "UpArrow", "Wait"};
    return roles;
}

}  // namespace system_mouse_cursor
