#include "vorn/process/session_user.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "vorn/logind_rig/logind_mock_rig.h"
#include "vorn/system/environment.h"

namespace fs = std::filesystem;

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

class SessionEnvironment : public ::testing::Test {
protected:
    void SetUp() override {
        proc_ = fs::temp_directory_path() / ("vorn_fake_proc_" + std::to_string(getpid()));
        // pid, real uid, session, environment
        AddProcess("3", 0, "7", std::string("ROOT=1\0", 7));
        AddProcess("5", 1000, "3", std::string("OTHER=2\0", 8));
        AddProcess("10", 1000, "7", std::string("DISPLAY=:0\0XAUTHORITY=/x\0", 26));
        AddProcess("12", 1000, "7", "");  // a kernel thread has nothing
        AddProcess("2", 1000, "7", "");
        fs::create_directories(proc_ / "self");
    }
    void TearDown() override { fs::remove_all(proc_); }

    void AddProcess(const std::string& pid, unsigned uid, const std::string& session,
                    const std::string& environment) {
        fs::create_directories(proc_ / pid);
        std::ofstream(proc_ / pid / "status") << "Name:\tx\nUid:\t" << uid << "\t" << uid << "\n";
        std::ofstream(proc_ / pid / "sessionid") << session;
        std::ofstream(proc_ / pid / "environ", std::ios::binary) << environment;
    }

    fs::path proc_;
};

TEST_F(SessionEnvironment, ComesFromTheUsersFirstReadableProcessInTheSession) {
    EXPECT_EQ(Vorn::Processes::ReadSessionEnvironment(7, 1000, proc_.string()),
              (std::vector<std::string>{"DISPLAY=:0", "XAUTHORITY=/x"}));
    // No process of the user in that session: the user's first readable process.
    EXPECT_EQ(Vorn::Processes::ReadSessionEnvironment(9, 1000, proc_.string()),
              (std::vector<std::string>{"OTHER=2"}));
    EXPECT_TRUE(Vorn::Processes::ReadSessionEnvironment(7, 2000, proc_.string()).empty());
}

uid_t UidOf(const char* name) {
    const passwd* entry = getpwnam(name);
    return entry ? entry->pw_uid : 0;
}

// Who the session's user is, with logind's sessions as a private bus's logind tells them: the
// user of seat0's active graphical session, else the account VORN_SESSION_UID names; a session
// without a seat (a remote login), on another seat or on a text console never makes its user the
// session's. The framework's lookups of the user's environment go by the same user.
TEST(SessionUser, IsTheUserOfSeatZerosGraphicalSessionElseTheNamedOne) {
    const uid_t desktop = UidOf("nobody");
    const uid_t other = UidOf("daemon");
    ASSERT_NE(desktop, 0u);
    ASSERT_NE(other, 0u);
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
        if (c.named) {
            setenv("VORN_SESSION_UID", std::to_string(*c.named).c_str(), 1);
        }
        const auto user = Vorn::Processes::CurrentSessionUser();
        const std::string home = Vorn::Environment::GetUserEnv("USERPROFILE", "");
        unsetenv("VORN_SESSION_UID");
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
