#pragma once

#include <optional>
#include <string>

#include "vorn/desktop/display_target.h"

namespace Vorn {
namespace Desktop {

// An authorisation to send with a connection setup.
struct DisplayCookie {
    std::string name;  // "MIT-MAGIC-COOKIE-1"
    std::string data;
};

// The cookie that the target's authority file holds for display `number` of the server at the
// other end of `socket`, chosen as the X library's connection chooses it: an entry for this
// machine (a local socket, or the loopback address), else for the address, or a wildcard one.
// Nothing when the file holds none or cannot be read.
//
// The file is read for this one connection, into memory: a session user's with that user's
// rights (the name the session gives must lead neither to a file the user may not read, whose
// bytes would go to a server the user names, nor to one that never ends or never opens); the
// program's own (no user, or the program's own user) as the library finds it when the target
// names none. No file, variable or copy that another connection may change meanwhile is involved,
// so the cookie chosen is the one sent.
std::optional<DisplayCookie> FindDisplayCookie(const DisplayTarget& target, int socket,
                                               unsigned long number);

}  // namespace Desktop
}  // namespace Vorn
