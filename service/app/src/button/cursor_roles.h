#pragma once

#include <string>
#include <vector>

namespace system_mouse_cursor {

// The 17 cursor roles of the user's set ("Arrow", "IBeam", ...), in byte order. On the desktop
// the laser stands in for every one of them: every cursor name there is
// (Vorn::Desktop::CursorNames).
const std::vector<std::string>& CursorRoles();

}  // namespace system_mouse_cursor
