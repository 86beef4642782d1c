#pragma once

#include <string>

#include "vorn/process/session_user.h"

namespace libs::common::utils {

// Why the program (or launcher) at `path` may not be started for `user`: an account other than
// root and the user could change what would run, so that it would run with the user's rights
// what another account put there. Every entry met on the way to it, as the kernel resolves the
// path (every folder from "/" on, every symbolic link, in the path or inside a link's target, and
// the file itself), must belong to root or the user, and none may be writable by another account,
// unless it is a folder whose sticky bit keeps the entries of root's and the user's from the
// others (as in /tmp). An entry is writable by others through its mode (the others' bits, or its
// group's) or through its access-control list (a named user, a named group, or the owning group,
// each within the list's mask). A group counts only where it holds, or may hold, an account other
// than root and the user (GroupHoldsOthers): the user's private group of Debian's umask 002, or a
// "staff" nobody is in, writes for nobody else; where the account list may be incomplete
// (CurrentAccountList), only the user's private group is known to. The path is looked at with the
// user's file rights alone (a name the user cannot reach is refused as a missing one); an entry's
// mode and its list are read through one descriptor of it. Empty when the program may start.
std::string RefuseChangeableByOthers(const Vorn::Processes::SessionUser& user,
                                     const std::string& path);

}  // namespace libs::common::utils
