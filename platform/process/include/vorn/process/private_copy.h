#pragma once

#include <cstddef>
#include <string>

#include "vorn/process/session_user.h"

namespace Vorn {
namespace Processes {

// For a library that is given a file's name and opens the file itself with this program's rights
// (an X authority file): a copy of the user's file, read with the user's
// rights (ReadUserFile), kept in memory under a name only this process can open
// ("/proc/<this process>/fd/<n>"), sealed against change. Neither the user nor a link the user
// planted can steer what the library reads. When the user's file cannot be read, the copy is empty.
//
// Each `slot` ("xauthority") is one copy with one name for the process's life: a new copy
// replaces the previous one in a single step, so a library opening the name meanwhile reads the
// one or the other, whole. Empty (logged) when no copy can be made.
std::string PrivateCopyOfUserFile(const SessionUser& user, const std::string& path,
                                  std::size_t limit, const std::string& slot);

}  // namespace Processes
}  // namespace Vorn
