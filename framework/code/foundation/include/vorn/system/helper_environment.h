#pragma once

#include <string>
#include <vector>

namespace Vorn {

// The whole environment ("NAME=value" entries) of a program this process starts with its own
// rights: an installer, systemctl, the tool that takes on a user's ids before that user's program
// runs. It is fixed, so that no variable that reached this process (a user's, where the run script
// started it inside a desktop; a file name a library was pointed at) steers the loader or anything
// else of a program that runs as root: PATH with the system's program folders, LANG C.UTF-8.
std::vector<std::string> HelperEnvironment();

}  // namespace Vorn
