#include "button/cursor_roles.h"

namespace system_mouse_cursor {

const std::map<std::string, std::vector<std::string>>& CursorRoles() {
    static const std::map<std::string, std::vector<std::string>> roles = {
        {"AppStarting", {"left_ptr_watch", "progress"}},
        {"Arrow", {"left_ptr", "default", "arrow", "top_left_arrow"}},
        {"Crosshair", {"crosshair", "cross"}},
        {"Hand", {"hand1", "hand2", "pointer"}},
        {"Help", {"question_arrow", "help"}},
        {"IBeam", {"xterm", "text"}},
        {"No", {"not-allowed", "crossed_circle"}},
        {"NWPen", {"pencil"}},
        {"Person", {}},  // no desktop cursor shows a person or a pin
        {"Pin", {}},
        {"SizeAll", {"fleur", "move", "all-scroll", "size_all"}},
        {"SizeNESW", {"size_bdiag", "nesw-resize", "top_right_corner", "bottom_left_corner"}},
        {"SizeNS", {"sb_v_double_arrow", "ns-resize", "size_ver"}},
        {"SizeNWSE", {"size_fdiag", "nwse-resize", "top_left_corner", "bottom_right_corner"}},
        {"SizeWE", {"sb_h_double_arrow", "ew-resize", "size_hor"}},
        {"UpArrow", {"up-arrow", "sb_up_arrow", "center_ptr"}},
        {"Wait", {"watch", "wait"}},
    };
    return roles;
}

std::vector<std::string> AllRoleCursorNames() {
    std::vector<std::string> names;
    for (const auto& role : CursorRoles()) {
        names.insert(names.end(), role.second.begin(), role.second.end());
    }
    return names;
}

}  // namespace system_mouse_cursor
