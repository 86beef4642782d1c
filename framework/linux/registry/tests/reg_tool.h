#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace Vorn::Registry {

// Runs vorn-reg (VORN_REG_TOOL) with the arguments as a process of its own, as another program
// changing the registry would, and returns its exit code (-1 when it did not run to its end).
// A process is started rather than forked: a fork of a test that runs threads may inherit a lock
// that one of them held.
inline int RunRegTool(std::vector<std::string> args) {
    args.insert(args.begin(), VORN_REG_TOOL);
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace Vorn::Registry
