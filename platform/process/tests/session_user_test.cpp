#include "vorn/process/session_user.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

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

}  // namespace
