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

}  // namespace Processes
}  // namespace Vorn
