#pragma once

#include <optional>
#include <string>

#include "vorn/desktop/display_target.h"

namespace Vorn {
namespace Desktop {

// The authority file to read for the target's display. A session user's is read with that user's
// rights into a private copy: the X library reads the file it is given with this program's rights
// (root's, for the service), so the name the session gives must lead neither to a file the user
// may not read, whose bytes would go to a server the user names, nor to one that never ends
// (/dev/zero) or never opens (a FIFO). Empty: the program's own, as the library finds it.
std::string AuthorityFileFor(const DisplayTarget& target);

// An authorisation to send with a connection setup.
struct DisplayCookie {
    std::string name;  // "MIT-MAGIC-COOKIE-1"
    std::string data;
};

// The cookie in `file` (AuthorityFileFor's; empty for the program's own) for display `number` of
// the server at the other end of `socket`, chosen as the X library's connection chooses it: an
// entry for this machine (a local socket, or the loopback address), else for the address, or a
// wildcard one. Nothing when the file holds none.
std::optional<DisplayCookie> FindDisplayCookie(const std::string& file, int socket,
                                               unsigned long number);

}  // namespace Desktop
}  // namespace Vorn
