#pragma once

#include <string>

namespace Vorn {
namespace Processes {
struct SessionUser;
}
}  // namespace Vorn

namespace libs {
namespace button {

// Why an application path that a client sent for `user` (the desktop's user, whose program it
// is) cannot be kept; empty when it can. Kept are the empty path (no application chosen) and an
// absolute path without control characters to a plain file that is either executable or a
// document with a file extension (the desktop opens it with the user's program). Every symbolic
// link along the path, in the path itself or in a link's target, must lead to something of its
// own owner or of root. A launcher must be one that starts (common::utils::StartOfLauncher), and a
// program one that no account other than root and the user could change
// (common::utils::RefuseChangeableByOthers), as a press would have them. The path is looked at with
// the user's file rights alone, so that a name in a folder the user may not search answers as a
// missing one: the answer tells the user nothing the user could not see.
std::string RefuseApplicationPath(const Vorn::Processes::SessionUser& user,
                                  const std::string& path);

}  // namespace button
}  // namespace libs
