#pragma once

#include <string>
#include <vector>

namespace libs::common::utils {

// Opens a program, document, folder or link for the session's user, as that user (never through
// a shell): a program file (a path to an executable, or a bare name found on the user's PATH) is
// started with `arguments` as its argument vector; anything else (a document, a folder, an https
// link, ...) is handed to the user's preferred program (xdg-open), which takes no arguments.
// False when nobody is logged on, the target is empty or starts with '-', arguments come with a
// target that is not a program, or the program cannot be started.
bool ShellExecuteOpen(const std::string& target, const std::vector<std::string>& arguments = {});

}  // namespace libs::common::utils
