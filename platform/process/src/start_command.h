#pragma once

#include <string>
#include <vector>

#include "vorn/process/session_user.h"

namespace Vorn {
namespace Processes {

// What posix_spawn runs to start a program for a user.
struct StartCommand {
    std::vector<std::string> argv;         // argv[0] by its full path
    std::vector<std::string> environment;  // "NAME=value", what posix_spawn hands argv[0]
    std::string folder;                    // for the spawn itself to enter; empty for none
};

// The start of `argv` (argv[0] a full path) for `user` in `folder` (empty: none is entered);
// `held`, it waits for a line on descriptor 0 before it becomes the program, which no shell
// parses. When this program runs as the user already, that is the program with the user's
// environment, in the folder. Otherwise nothing of the user's reaches what runs as root: setpriv,
// with the fixed environment of a helper, takes on the user's ids and groups and executes env,
// which enters the folder with the user's rights (the kernel decides then, not an earlier check),
// takes on the user's environment alone and executes the program.
StartCommand CommandFor(const SessionUser& user, const std::vector<std::string>& argv,
                        const std::string& folder, bool held);

}  // namespace Processes
}  // namespace Vorn
