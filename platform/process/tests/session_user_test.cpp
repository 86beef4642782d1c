#include "vorn/process/session_user.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "vorn/logind_rig/logind_mock_rig.h"
#include "vorn/system/environment.h"
#include "vorn/test_support/scoped_variable.h"
#include "vorn/test_support/throwaway_account.h"

namespace {

bool Has(const std::vector<std::string>& environment, const std::string& entry) {
    return std::find(environment.begin(), environment.end(), entry) != environment.end();
}

TEST(SessionUser, AccountSettlesHomeAndNamesButKeepsTheRest) {
    const auto user = Vorn::Processes::DescribeUser(0, {"HOME=/elsewhere", "DISPLAY=:3", "USER=x"});
    ASSERT_TRUE(user);
    EXPECT_EQ(user->name, "root");
    EXPECT_EQ(user->home, "/root");
    EXPECT_EQ(user->gid, 0u);
    EXPECT_TRUE(Has(user->environment, "HOME=/root"));
    EXPECT_TRUE(Has(user->environment, "USER=root"));
    EXPECT_TRUE(Has(user->environment, "LOGNAME=root"));
    EXPECT_TRUE(Has(user->environment, "DISPLAY=:3"));
    EXPECT_FALSE(Has(user->environment, "HOME=/elsewhere"));
    EXPECT_TRUE(Has(user->environment, "PATH=/usr/local/bin:/usr/bin:/bin"));
    EXPECT_FALSE(Vorn::Processes::DescribeUser(4000000000u, {}));
}

// A process of this test's account with the given environment, as a session's leader; ended
// and reaped when the object goes.
class LeaderProcess {
public:
    explicit LeaderProcess(std::vector<std::string> environment) {
        std::string program = "/bin/sleep", seconds = "60";
        char* argv[] = {program.data(), seconds.data(), nullptr};
        std::vector<char*> envp;
        for (auto& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv, envp.data()) != 0) {
            pid_ = 0;
        }
    }
    ~LeaderProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = 0;
};

// The session's environment is that of the process logind made the session for (its leader),
// whatever process of the user's has a lower id; the programs started for the user and the
// lookups of the user's variables get the same.
TEST(SessionUser, HasTheEnvironmentOfTheSessionsLeader) {
    Vorn::Testing::LogindMockRig logind;
    ASSERT_TRUE(logind.Running()) << logind.Problem();
    const LeaderProcess leader({"VORN_LEADER_MARK=the leader's", "DISPLAY=:7"});
    ASSERT_GT(leader.Pid(), 0);
    ASSERT_TRUE(logind.AddSession(
        {"4000", "seat0", getuid(), "x11", static_cast<std::uint32_t>(leader.Pid())}))
        << logind.Problem();

    const auto user = Vorn::Processes::CurrentSessionUser();
    ASSERT_TRUE(user);
    EXPECT_TRUE(Has(user->environment, "VORN_LEADER_MARK=the leader's"));
    EXPECT_TRUE(Has(user->environment, "DISPLAY=:7"));
    EXPECT_EQ(Vorn::Environment::GetUserEnv("VORN_LEADER_MARK", ""), "the leader's");
}

// Who the session's user is, with logind's sessions as a private bus's logind tells them: the
// user of seat0's active graphical session, else the account VORN_SESSION_UID names; a session
// without a seat (a remote login), on another seat or on a text console never makes its user the
// session's. The framework's lookups of the user's environment go by the same user. The accounts
// are made for the test: a session without a leader takes the environment of any process of its
// user, and the system's accounts run processes of other programs (with root's home, say).
TEST(SessionUser, IsTheUserOfSeatZerosGraphicalSessionElseTheNamedOne) {
    std::string whyNot;
    const auto desktopAccount = Vorn::Testing::ThrowawayAccount::Create(whyNot, "/nonexistent/d");
    const auto otherAccount = Vorn::Testing::ThrowawayAccount::Create(whyNot, "/nonexistent/o");
    if (!desktopAccount || !otherAccount) {
        GTEST_SKIP() << whyNot;
    }
    const uid_t desktop = desktopAccount->Uid();
    const uid_t other = otherAccount->Uid();
    using Session = Vorn::Testing::LogindMockRig::Session;
    struct Case {
        const char* label;
        std::vector<Session> sessions;  // in the order logind lists them
        std::optional<uid_t> named;     // VORN_SESSION_UID
        std::optional<uid_t> expected;
    } const cases[] = {
        {"a remote login listed before seat0's x11 session",
         {{"c1", "", other, "tty"}, {"2", "seat0", desktop, "x11"}},
         std::nullopt,
         desktop},
        {"a wayland session on seat0", {{"3", "seat0", desktop, "wayland"}}, std::nullopt, desktop},
        {"seat0's session before the named account",
         {{"2", "seat0", desktop, "x11"}},
         other,
         desktop},
        {"only a remote login", {{"c1", "", other, "tty"}}, std::nullopt, std::nullopt},
        {"a remote login in the run script's setting",
         {{"c1", "", other, "tty"}},
         desktop,
         desktop},
        {"a text console on seat0", {{"4", "seat0", other, "tty"}}, desktop, desktop},
        {"a graphical session on another seat",
         {{"5", "seat1", other, "x11"}},
         std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Vorn::Testing::LogindMockRig logind;
        ASSERT_TRUE(logind.Running()) << logind.Problem();
        for (const Session& session : c.sessions) {
            ASSERT_TRUE(logind.AddSession(session)) << logind.Problem();
        }
        std::optional<Vorn::Testing::ScopedVariable> named;
        if (c.named) {
            named.emplace("VORN_SESSION_UID", std::to_string(*c.named));
        }
        const auto user = Vorn::Processes::CurrentSessionUser();
        const std::string home = Vorn::Environment::GetUserEnv("USERPROFILE", "");
        ASSERT_EQ(user.has_value(), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(user->uid, *c.expected);
            EXPECT_EQ(home, getpwuid(*c.expected)->pw_dir);
        } else {
            EXPECT_EQ(home, "");
        }
    }
}

}  // namespace
