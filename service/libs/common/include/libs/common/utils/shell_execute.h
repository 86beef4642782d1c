#pragma once

#include <string>
#include <vector>

#include "vorn/process/session_user.h"

namespace libs::common::utils {

// Opens a program, document, folder or link for the session's user, as that user (never through
// a shell): a program file (a path to an executable, or a bare name found on the user's PATH) is
// started with `arguments` as its argument vector; anything else (a document, a folder, an https
// link, ...) is handed to the user's preferred program (xdg-open), which takes no arguments.
// False when nobody is logged on, the target is empty or starts with '-', arguments come with a
// target that is not a program, or the program cannot be started.
bool ShellExecuteOpen(const std::string& target, const std::vector<std::string>& arguments = {});

// The program file a target names for the user, looked up with the user's rights: the target
// itself when it is an absolute path of a file the user may execute, a bare name's such file on the
// user's PATH; empty otherwise (also when the user's ids cannot be taken on).
std::string FindProgram(const Vorn::Processes::SessionUser& user, const std::string& target);

}  // namespace libs::common::utils
