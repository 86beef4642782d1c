/*
 * Runs a program to its end, and builds the null-terminated pointer array that exec and spawn
 * calls take.
 */
#include "vorn/test_support/program_run.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace Vorn::Testing {

// The pointers lead into texts, which must stay alive and unchanged while they are used.
std::vector<char*> CStrings(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

int RunToEnd(std::vector<std::string> argv) {
    auto pointers = CStrings(argv);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so the first word must be a path.
    if (posix_spawn(&pid, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace Vorn::Testing
