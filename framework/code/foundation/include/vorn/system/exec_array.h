#pragma once

#include <string>
#include <vector>

namespace Vorn {

// The null-terminated list of C strings that execve and posix_spawn take (an argument vector, an
// environment), pointing into `texts`, which must outlive it unchanged. Those calls never write
// through the pointers: their declarations only predate const.
std::vector<char*> ExecArray(const std::vector<std::string>& texts);

}  // namespace Vorn
