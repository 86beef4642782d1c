#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace Vorn {
namespace Processes {

// The running processes whose executable (/proc/<pid>/exe) is the file at `path`, in ascending
// order; a program started through a link to it counts. Processes whose executable cannot be read
// (another account's, for a program that is not root) are not found.
std::vector<pid_t> FindByExecutable(const std::string& path,
                                    const std::string& procFolder = "/proc");

// Those of them that run as the user `uid`: both their real and their effective user id are it.
std::vector<pid_t> FindByExecutableAs(const std::string& path, uid_t uid,
                                      const std::string& procFolder = "/proc");

// Ends (SIGKILL, without waiting) the process `pid` when it runs the program at `path` as the user
// `uid`. The process is held through a pidfd before it is looked at, so a process that got the id
// after the one looked for ended is never hit. False when nothing was ended.
bool KillIfRunningAs(pid_t pid, const std::string& path, uid_t uid);

}  // namespace Processes
}  // namespace Vorn
