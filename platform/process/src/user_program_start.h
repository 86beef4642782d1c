#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "vorn/process/session_user.h"

namespace Vorn {
namespace Processes {

// The start of one program for a user, made the way a service manager makes one: a child of this
// process keeps descriptors 0 to 2 alone, on /dev/null, takes on the user's groups and ids, enters
// the folder (the kernel checks the user's rights as it does), leads a session of its own with the
// signal mask and dispositions at their defaults, and executes the program with the user's
// environment. No process runs with the user's variables while it is root, and no variable of the
// user's is an argument of any process, where every account could read it. Everything the child
// needs is made before the fork: between the fork and the exec the child makes system calls
// alone, as a copy of a process with other threads (and sanitizer runtimes) may.
class UserProgramStart {
public:
    // For `argv` (argv[0] by its full path) in `folder` (empty: none is entered). When this
    // program runs as the user already, the ids stay as they are.
    UserProgramStart(const SessionUser& user, std::vector<std::string> argv, std::string folder);
    ~UserProgramStart();

    UserProgramStart(const UserProgramStart&) = delete;
    UserProgramStart& operator=(const UserProgramStart&) = delete;

    // Makes the child. With a hold (the read end of a pipe), the child waits, as root and before
    // it takes on anything of the user's, until a byte comes through the pipe, and ends when the
    // pipe closes first (this program went: the child keeps no write end of it). With a channel,
    // the program gets that descriptor as its kProgramChannel, open across the exec, beside 0 to 2;
    // with an events channel, that one as its kProgramEvents. The child's id, or -1 with errno set.
    pid_t Fork(int holdReader = -1, int channel = -1, int events = -1);

    // Waits until the child executes the program (once a hold is let go): empty then. Otherwise
    // why it did not, the child reaped; or, when it did not get there within `limit`, ended
    // (SIGKILL) and left for the caller to reap (Unreaped): a child that has the user's ids can
    // be stopped by the user, and a folder or file of the user's can hold it.
    std::string AwaitProgram(std::chrono::milliseconds limit);
    bool Unreaped() const { return unreaped_; }
    // Ends the child before it executes the program, and reaps it.
    void Stop();

private:
    std::string Reason(int step, int error) const;

    std::string userName_;
    uid_t uid_;
    gid_t gid_;
    std::vector<gid_t> groups_;
    bool changeIds_;
    std::vector<std::string> argv_;
    std::vector<std::string> environment_;
    std::string folder_;
    std::vector<char*> argvPointers_;
    std::vector<char*> environmentPointers_;
    int reportReader_ = -1;
    pid_t pid_ = -1;
    bool unreaped_ = false;
};

}  // namespace Processes
}  // namespace Vorn
