#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "vorn/process/session_user.h"

namespace Vorn::Processes {
class ProcessLauncher;
}

namespace libs::common::utils {

// How a launcher (.desktop) file starts, as the desktop starts it: an application's Exec line
// with the program found on the user's PATH, in the launcher's Path, in the user's terminal
// emulator when it asks for a terminal; a link's URL opened with the user's program for it.
struct LauncherStart {
    std::vector<std::string> argv;  // argv[0] a full path; empty for a link or when it cannot start
    std::string workingFolder;      // empty for the user's home folder
    std::string url;                // a link's URL, to open; empty for an application
    std::string problem;            // why it cannot start, for the log
};

// Whether the path names a launcher file by its name.
bool IsLauncherFile(const std::string& path);

// The start of the launcher at `path` for `user`, the file read with the user's rights. None
// (with the problem) when an account other than root and the user could change the launcher, its
// program or the terminal it runs in (RefuseChangeableByOthers), when it is neither an
// application's nor a link's launcher the user can read, its TryExec or Exec program is not
// installed, its Path is no folder the user can enter, it needs a terminal and the user has no
// terminal emulator (x-terminal-emulator), or a link's URL would be taken for an option.
LauncherStart StartOfLauncher(const Vorn::Processes::SessionUser& user, const std::string& path);

// Starts the application of the launcher at `path` for `user` through `launcher`, or opens its
// link (ProcessLauncher::OpenAs, as documents are opened), as StartOfLauncher has it start: the
// one way the service starts a launcher, whoever asks for it. The process id, or 0 (logged) when
// it cannot start.
pid_t StartLauncher(Vorn::Processes::ProcessLauncher& launcher,
                    const Vorn::Processes::SessionUser& user, const std::string& path);

}  // namespace libs::common::utils
