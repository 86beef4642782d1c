#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vorn/test_support/throwaway_account.h"

namespace vellix {
namespace testing {

// A process of an account, as the leader of that account's login session (the process logind
// names as the session's Leader), with the given environment; ended and reaped when the object
// goes, and with the test however it ends.
class SessionLeader {
public:
    SessionLeader(const Vorn::Testing::ThrowawayAccount& account,
                  std::vector<std::string> environment);
    ~SessionLeader();
    SessionLeader(const SessionLeader&) = delete;
    SessionLeader& operator=(const SessionLeader&) = delete;

    std::uint32_t Pid() const { return static_cast<std::uint32_t>(pid_); }

private:
    pid_t pid_ = -1;
};

// A process of root's that started a process of an account with the given environment, as a
// display manager's session worker starts the user's session: logind names the root process as the
// session's Leader, and the account's process holds the session's environment. Neither is in an
// audit session of its own (this program's is inherited). Both end when the object goes, and with
// the test however it ends.
class RootSessionLeader {
public:
    RootSessionLeader(const Vorn::Testing::ThrowawayAccount& account,
                      std::vector<std::string> environment);
    ~RootSessionLeader();
    RootSessionLeader(const RootSessionLeader&) = delete;
    RootSessionLeader& operator=(const RootSessionLeader&) = delete;

    // The root process, -1 as a number when it did not start.
    std::uint32_t Pid() const { return static_cast<std::uint32_t>(pid_); }
    // The account's process it started; -1 when that did not start.
    pid_t Started() const { return started_; }

private:
    pid_t pid_ = -1;
    pid_t started_ = -1;
};

}  // namespace testing
}  // namespace vellix
