#pragma once

#include <sys/types.h>

#include <functional>

namespace Vorn::Testing {

// A child process of an account that does something and then stays, as a program of that account
// holding what it made, until the object goes or End is called. It ends with _exit, closing
// nothing itself, as a program ended by a signal does.
class AccountProcess {
public:
    // Runs `body` in the child as `uid` with `gid` as its only group; its result is the child's
    // report.
    AccountProcess(uid_t uid, gid_t gid, const std::function<char()>& body);
    ~AccountProcess();
    AccountProcess(const AccountProcess&) = delete;
    AccountProcess& operator=(const AccountProcess&) = delete;

    // What `body` returned; 0 when the child could not become the account or run it.
    char Report() const { return report_; }
    // Ends the child with `signal`, or with 0 lets it end by itself, and reaps it.
    void End(int signal);

private:
    pid_t pid_ = -1;
    int release_ = -1;
    char report_ = 0;
};

}  // namespace Vorn::Testing
