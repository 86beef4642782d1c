#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>

namespace Vorn::Testing {

// Runs `action` in a child process of account `uid`; true when it ran without an exception and
// returned true. With `gid`, the child has that group alone, none of this process's.
inline bool AsAccount(uid_t uid, const std::function<bool()>& action,
                      gid_t gid = static_cast<gid_t>(-1)) {
    const pid_t child = fork();
    if (child == 0) {
        bool ok = (gid == static_cast<gid_t>(-1) ||
                   (setgroups(1, &gid) == 0 && setresgid(gid, gid, gid) == 0)) &&
                  setresuid(uid, uid, uid) == 0;
        try {
            ok = ok && action();
        } catch (const std::exception&) {
            ok = false;
        }
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace Vorn::Testing
