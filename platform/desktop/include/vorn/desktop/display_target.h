#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Vorn {
namespace Desktop {

// Where the desktop's X server is and how to be let in.
struct DisplayTarget {
    std::string display;     // as for DISPLAY, ":0"
    std::string xauthority;  // the authority file; empty for none
    // The uid of the session's user, who named the authority file: it is read with that user's
    // rights. None when the file is this program's own.
    std::optional<uint32_t> user;
};

// The display of the desktop's user (FindDesktopSession): that session's DISPLAY and XAUTHORITY
// (the authority file defaulting to ~/.Xauthority of the session's user), read from the user's
// process environment, since the service itself runs outside every session, and that user.
// VORN_DESKTOP_DISPLAY names the display instead (tests, developers), its authority file then
// being the program's own XAUTHORITY; set but empty, it says that there is no desktop at all.
// Nothing when no graphical session can be found.
std::optional<DisplayTarget> FindDisplayTarget();

}  // namespace Desktop
}  // namespace Vorn
