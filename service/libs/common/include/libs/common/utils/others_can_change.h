#pragma once

#include <string>

#include "vorn/process/session_user.h"

namespace libs::common::utils {

// Why the program (or launcher) at `path` may not be started for `user`: an account other than
// root and the user could change what would run, so that it would run with the user's rights
// what another account put there. Every entry met on the way to it, as the kernel resolves the
// path (every folder from "/" on, every symbolic link, in the path or inside a link's target, and
// the file itself), must belong to root or the user; no folder may be writable by its group or
// by others unless its sticky bit keeps the entries of root's and the user's from the others (as
// in /tmp); the file may not be writable by its group or by others. A group counts only when it
// holds an account other than root and the user (GroupHoldsOthers): the user's private group
// of Debian's umask 002, or a "staff" nobody is in, writes for nobody else. The path is looked at
// with the user's file rights alone (a name the user cannot reach is refused as a missing one).
// Empty when the program may start.
std::string RefuseChangeableByOthers(const Vorn::Processes::SessionUser& user,
                                     const std::string& path);

}  // namespace libs::common::utils
