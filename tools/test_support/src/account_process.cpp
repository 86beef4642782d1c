/*
 * Forks a child that takes on another account, runs a body there and sends its one-byte result
 * back through a pipe. The child then stays alive under that account until the parent closes its
 * end of a second pipe, which End and the destructor do.
 */
#include "vorn/test_support/account_process.h"

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Vorn::Testing {

AccountProcess::AccountProcess(uid_t uid, gid_t gid, const std::function<char()>& body) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0) {
        return;
    }
    if (::pipe(release) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        // The groups go first: once the user id is given up, the process may no longer change
        // them.
        if (::setgroups(1, &gid) != 0 || ::setresgid(gid, gid, gid) != 0 ||
            ::setresuid(uid, uid, uid) != 0) {
            ::_exit(10);
        }
        char report = body();
        [[maybe_unused]] ssize_t done = ::write(ready[1], &report, 1);
        done = ::read(release[0], &report, 1);  // until the parent closes its end
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    if (::read(ready[0], &report_, 1) != 1) {
        report_ = 0;
    }
    ::close(ready[0]);
}

AccountProcess::~AccountProcess() {
    End(0);
}

void AccountProcess::End(int signal) {
    if (signal != 0 && pid_ > 0) {
        ::kill(pid_, signal);
    }
    // Closing this end makes the child's read return; waiting first would leave both processes
    // waiting for each other.
    if (release_ >= 0) {
        ::close(release_);
        release_ = -1;
    }
    if (pid_ > 0) {
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

}  // namespace Vorn::Testing
