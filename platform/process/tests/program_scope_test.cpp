#include "vorn/process/program_scope.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "desktop_rig/rig_process.h"
#include "vorn/logind_rig/logind_mock_rig.h"
#include "vorn/process/process_launcher.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/scoped_variable.h"
#include "vorn/test_support/silent_socket.h"

namespace fs = std::filesystem;
using Vorn::Processes::ProcessLauncher;
using Vorn::Processes::ProgramScopes;
using Vorn::Processes::SessionUser;

namespace {

TEST(ProgramScopeTest, OnlyASystemServiceUnitAsksForScopes) {
    const struct {
        const char* cgroup;
        const char* unit;
    } cases[] = {
        {"0::/system.slice/vellix.service\n", "vellix.service"},
        {"12:pids:/x\n1:name=systemd:/system.slice/vellix.service\n0::/\n", "vellix.service"},
        {"0::/user.slice/user-1000.slice/session-2.scope\n", ""},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/vellix.service\n", ""},
        {"0::/\n", ""},
        {"0::/system.slice/.service\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Vorn::Processes::ServiceUnitFromCgroup(c.cgroup), c.unit) << c.cgroup;
    }
}

class ProgramScopeLaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("vorn_scope_" + std::to_string(getpid()));
        fs::create_directories(folder_);
        auto user = Vorn::Processes::DescribeUser(
            geteuid(), {"VORN_RECORD_FILE=" + Record().string(), "VORN_RECORD_STAY=1"});
        ASSERT_TRUE(user);
        user_ = *user;
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path Record() const { return folder_ / "record"; }

    fs::path folder_;
    SessionUser user_;
};

// Takes note of whether the program had run by the time it was placed. It waits until the process
// sleeps: a held one waits for its release then, one that is not held has written its record.
class NotingScopes : public ProgramScopes {
public:
    explicit NotingScopes(fs::path record) : record_(std::move(record)) {}
    bool Place(pid_t pid, const SessionUser& user) override {
        EXPECT_TRUE(Vorn::Testing::Eventually([&] { return Sleeping(pid); }));
        ranBeforePlaced_ = fs::exists(record_);
        placed_.emplace_back(pid, user.uid);
        return true;
    }
    bool RanBeforePlaced() const { return ranBeforePlaced_; }
    const std::vector<std::pair<pid_t, uid_t>>& Placed() const { return placed_; }

private:
    static bool Sleeping(pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const std::size_t end = text.rfind(')');
        return end != std::string::npos && text.compare(end, 3, ") S") == 0;
    }

    fs::path record_;
    bool ranBeforePlaced_ = true;
    std::vector<std::pair<pid_t, uid_t>> placed_;
};

// The program is placed before it runs, so that whatever it starts at once lands in its scope too.
TEST_F(ProgramScopeLaunchTest, TheProgramRunsOnlyOnceItIsPlaced) {
    auto scopes = std::make_unique<NotingScopes>(Record());
    NotingScopes& noted = *scopes;
    ProcessLauncher launcher(std::move(scopes));
    const pid_t pid = launcher.StartAs(user_, {DesktopRig::RigProgram("vorn_record_args")});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(noted.Placed(), (std::vector<std::pair<pid_t, uid_t>>{{pid, user_.uid}}));
    EXPECT_FALSE(noted.RanBeforePlaced());
    EXPECT_TRUE(Vorn::Testing::Eventually([&] { return fs::exists(Record()); }));
    launcher.Kill(pid);
}

// The request that systemd's manager gets, through python3-dbusmock's stand-in for it.
TEST_F(ProgramScopeLaunchTest, TheManagerIsAskedForATransientScopeOfTheProgramsOwn) {
    Vorn::Testing::SystemBusMockRig manager("systemd", "org.freedesktop.systemd1");
    if (!manager.Running()) {
        GTEST_SKIP() << manager.Problem();
    }
    // The stand-in moves nothing: no wait for the process to show up in the scope.
    ProcessLauncher launcher(
        Vorn::Processes::MakeSystemdScopes("vellix.service", std::chrono::milliseconds(0)));
    const pid_t pid = launcher.StartAs(user_, {DesktopRig::RigProgram("vorn_record_args")});
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(Vorn::Testing::Eventually([&] { return fs::exists(Record()); }));
    launcher.Kill(pid);

    const auto calls = manager.Calls();
    const auto request = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
        return call.rfind("StartTransientUnit ", 0) == 0;
    });
    ASSERT_NE(request, calls.end()) << ::testing::PrintToString(calls);
    // The mock logs the arguments as python's dbus types show them.
    const std::string pidText = std::to_string(pid), uidText = std::to_string(user_.uid);
    for (const std::string& part : {"\"app-vellix-" + pidText + ".scope\" \"fail\"",
                                    "('PIDs'), dbus.Array([dbus.UInt32(" + pidText + ")]",
                                    "('Slice'), dbus.String('user-" + uidText + ".slice'"}) {
        EXPECT_NE(request->find(part), std::string::npos) << part << " in " << *request;
    }
}

// A system bus that takes the connection and never answers (a wedged one), whose authentication
// sd-bus waits for 90 s by itself: placing the program fails within the request's bound (5 s), and
// the program stays in the service's unit.
TEST_F(ProgramScopeLaunchTest, AProgramStaysInTheServicesUnitWhenTheSystemBusNeverAnswers) {
    Vorn::Testing::SilentSocket silent;
    ASSERT_FALSE(silent.Path().empty());
    Vorn::Testing::ScopedVariable bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + silent.Path());
    const auto scopes =
        Vorn::Processes::MakeSystemdScopes("vellix.service", std::chrono::milliseconds(0));
    auto placed = std::async(std::launch::async, [&] { return scopes->Place(getpid(), user_); });
    // A safety net well past the bound.
    ASSERT_EQ(placed.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "still waiting for the bus";
    EXPECT_FALSE(placed.get());
}

}  // namespace
