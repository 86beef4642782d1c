#pragma once

#include <string>
#include <vector>

namespace Vorn::Testing {

// The texts as the list of C strings ending with a null pointer that posix_spawn and execve take;
// the pointers point into `texts`, which must outlive the list.
std::vector<char*> CStrings(std::vector<std::string>& texts);

// Runs a program (argv[0] its path, no shell) with this process's environment until it ends; its
// exit status, or -1 when it could not start or did not exit by itself.
int RunToEnd(std::vector<std::string> argv);

}  // namespace Vorn::Testing
