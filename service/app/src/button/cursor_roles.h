#pragma once

#include <map>
#include <string>
#include <vector>

namespace system_mouse_cursor {

// The 17 cursor roles of the user's set ("Arrow", "IBeam", ...), in byte order, each with the
// desktop's named cursors that show it.
const std::map<std::string, std::vector<std::string>>& CursorRoles();

// Every named cursor of every role.
std::vector<std::string> AllRoleCursorNames();

}  // namespace system_mouse_cursor
