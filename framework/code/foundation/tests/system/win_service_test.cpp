/*
 * Checks that WinService keeps a service as a systemd unit file, and that WriteEventLog adds one
 * tab-separated line per event. Both are pointed at a temporary folder through environment
 * variables, which the fixtures set before each test and remove after it. A service test fills an
 * object through its setters, calls Create, Update or Delete, and then looks at the unit, at the
 * boot link or at a second object filled by Query. The outcome comes back as a pair of error code
 * and success flag, with Windows error numbers for the expected failures.
 */
#include "vorn/system/win_service.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "temp_tree.h"
#include "vorn/foundation/exception.h"

namespace Vorn {
namespace {

// A file that cannot be opened gives an empty text, because the stream then has nothing to read.
// The empty braces stand for the end iterator.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The environment variable makes WinService work in the temporary folder and not among the units
// of the machine that runs the tests.
class WinServiceTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("VORN_SYSTEMD_UNIT_DIR", folder_.Root().c_str(), 1); }
    void TearDown() override { unsetenv("VORN_SYSTEMD_UNIT_DIR"); }
    std::string Unit(const std::string& name) const { return folder_.Path(name + ".service"); }
    // The link that makes systemd start the unit at boot. The tests take its presence or absence
    // as the sign of the start type.
    std::string WantsLink(const std::string& name) const {
        return folder_.Path("multi-user.target.wants/" + name + ".service");
    }
    // The service as the service mode registers it.
    static void Describe(WinService& service, WinService::StartType startType) {
        service.SetDisplayName("Vellix Service 100% \\ 中文");
        service.SetDescription("Keeps the pen \"linked\"; $HOME stays as written\\");
        service.SetBinaryPath("\"/opt/Vellix Service/VellixService\" /winService");
        service.SetStartType(startType);
        service.AddDependency("RpcSs");
        service.AddDependency("nsi");
    }
    const std::string& Folder() const { return folder_.Root(); }

private:
    TempTree folder_;
};

// Takes the bare number out of the result, 0 meaning success.
int Code(const WinService::Result& result) {
    return result.first.value();
}

TEST_F(WinServiceTest, CreateWritesAUnitThatQueryReadsBack) {
    WinService service("VellixService");
    Describe(service, WinService::Auto);
    service.SetRestartDelay(30);
    const auto created = service.Create();
    ASSERT_TRUE(created.second) << created.first.message();
    EXPECT_EQ(Code(created), 0);

    const std::string unit = Slurp(Unit("VellixService"));
    // In the unit each argument is quoted by itself, even /winService, which had no quotes in the
    // path that was set.
    EXPECT_NE(unit.find("ExecStart=\"/opt/Vellix Service/VellixService\" \"/winService\"\n"),
              std::string::npos)
        << unit;
    EXPECT_NE(unit.find("Type=notify\n"), std::string::npos);
    // The delay of 30 set above becomes both the restart rule and its seconds.
    EXPECT_NE(unit.find("Restart=on-failure\nRestartSec=30\n"), std::string::npos);
    EXPECT_NE(unit.find("WantedBy=multi-user.target"), std::string::npos);
    // Dependencies get the suffix .service in the unit and lose it again when Query reads them.
    EXPECT_NE(unit.find("Wants=RpcSs.service nsi.service\n"), std::string::npos);
    // The link holds the full path of the unit, not a path relative to its own folder.
    EXPECT_EQ(std::filesystem::read_symlink(WantsLink("VellixService")), Unit("VellixService"));

    // Starts without a name and takes it from Query, so everything compared below comes from the
    // unit file.
    WinService read;
    ASSERT_TRUE(read.Query("VellixService"));
    EXPECT_EQ(read.GetName(), "VellixService");
    EXPECT_EQ(read.GetDisplayName(), "Vellix Service 100% \\ 中文");
    EXPECT_EQ(read.GetDescription(), "Keeps the pen \"linked\"; $HOME stays as written\\");
    EXPECT_EQ(read.GetBinaryPath(), "\"/opt/Vellix Service/VellixService\" /winService");
    EXPECT_EQ(read.GetStartType(), WinService::Auto);
    EXPECT_EQ(read.GetServiceType(), WinService::OwnProcess);
    EXPECT_EQ(read.GetDependencies(), (std::vector<std::string>{"RpcSs", "nsi"}));
    ASSERT_TRUE(read.Query(""));  // its own name now; dependencies are appended again
    // The two dependencies of the first Query and the same two again make four.
    EXPECT_EQ(read.GetDependencies().size(), 4u);
}

TEST_F(WinServiceTest, CreateOfAnInstalledServiceFailsWith1073AndChangesNothing) {
    WinService first("VellixService");
    // Manual means no boot link. The second object asks for Auto, so a Create that went on too far
    // would leave a link behind.
    Describe(first, WinService::Manual);
    ASSERT_TRUE(first.Create().second);
    const std::string before = Slurp(Unit("VellixService"));

    WinService second("VellixService");
    second.SetBinaryPath("/usr/bin/other");
    second.SetStartType(WinService::Auto);
    const auto result = second.Create();
    EXPECT_FALSE(result.second);
    // 1073 is the Windows code ERROR_SERVICE_EXISTS.
    EXPECT_EQ(Code(result), 1073);
    EXPECT_EQ(result.first.message(), "the service is installed already");
    EXPECT_EQ(Slurp(Unit("VellixService")), before);
    EXPECT_FALSE(std::filesystem::is_symlink(WantsLink("VellixService")));
}

TEST_F(WinServiceTest, MissingServiceGives1060) {
    WinService service("Missing");
    // Update throws when no path is set, so one is given here to get as far as the lookup of the
    // service.
    service.SetBinaryPath("/usr/bin/true");
    EXPECT_FALSE(service.Query());
    // 1060 is the Windows code ERROR_SERVICE_DOES_NOT_EXIST.
    EXPECT_EQ(Code(service.Update()), 1060);
    EXPECT_EQ(Code(service.Delete()), 1060);
    EXPECT_FALSE(service.Delete().second);
}

TEST_F(WinServiceTest, UpdateRewritesDependenciesDelayAndStartType) {
    WinService installed("VellixService");
    Describe(installed, WinService::AutoDelayed);
    installed.SetRestartDelay(10);
    ASSERT_TRUE(installed.Create().second);
    WinService delayed;
    ASSERT_TRUE(delayed.Query("VellixService"));
    EXPECT_EQ(delayed.GetStartType(), WinService::AutoDelayed);

    // A new object without dependencies or description. Update writes the object's settings in
    // place of the old ones, so both are empty when read back.
    WinService update("VellixService");
    update.SetBinaryPath("/opt/vellix/VellixService /winService");
    update.SetStartType(WinService::Auto);
    // A delay of 0 leaves the restart rule out of the unit altogether.
    update.SetRestartDelay(0);
    ASSERT_TRUE(update.Update().second);
    WinService read;
    ASSERT_TRUE(read.Query("VellixService"));
    EXPECT_TRUE(read.GetDependencies().empty());
    EXPECT_EQ(read.GetStartType(), WinService::AutoDelayed);  // Auto keeps the delayed start
    EXPECT_EQ(read.GetDescription(), "");
    EXPECT_EQ(Slurp(Unit("VellixService")).find("Restart="), std::string::npos);

    // Unlike Auto, Disabled does replace the delayed start, and the boot link has to go with it.
    update.SetStartType(WinService::Disabled);
    ASSERT_TRUE(update.Update().second);
    ASSERT_TRUE(read.Query("VellixService"));
    EXPECT_EQ(read.GetStartType(), WinService::Disabled);
    EXPECT_FALSE(std::filesystem::is_symlink(WantsLink("VellixService")));
}

TEST_F(WinServiceTest, DeleteRemovesUnitAndBootLink) {
    WinService service("VellixService");
    Describe(service, WinService::Auto);
    ASSERT_TRUE(service.Create().second);
    // Deletes through an object that knows the service from Query alone, not through the one that
    // created it.
    WinService remover;
    ASSERT_TRUE(remover.Query("VellixService"));
    const auto deleted = remover.Delete();
    EXPECT_TRUE(deleted.second) << deleted.first.message();
    EXPECT_FALSE(std::filesystem::exists(Unit("VellixService")));
    EXPECT_FALSE(std::filesystem::is_symlink(WantsLink("VellixService")));
}

TEST_F(WinServiceTest, BadSettingsAreRefusedBeforeAnythingIsWritten) {
    // An unset name, or an unset path on Update, is a mistake in the calling code and throws. The
    // bad contents in the table below come back as error codes instead.
    EXPECT_THROW(WinService().Create(), InvalidArgumentException);
    EXPECT_THROW(WinService().Delete(), InvalidArgumentException);
    EXPECT_THROW(WinService("NoPath").Update(), InvalidArgumentException);

    struct Case {
        std::string name;
        std::string description;
        std::string dependency;
        std::string binaryPath;
        int error;
    };
    // Each row is wrong in one field. A bad name gives 123 (ERROR_INVALID_NAME) and any other bad
    // field 87 (ERROR_INVALID_PARAMETER). The last row has a path that is not empty but names no
    // program between its quotes.
    const std::vector<Case> cases = {
        {"../escape", "", "", "/bin/true", 123},
        {"with blank", "", "", "/bin/true", 123},
        {"Good", "two\nlines", "", "/bin/true", 87},
        {"Good", "", "bad dependency", "/bin/true", 87},
        {"Good", "", "", "", 87},
        {"Good", "", "", "\"\"", 87},
    };
    for (const auto& c : cases) {
        WinService service(c.name);
        service.SetDescription(c.description);
        service.SetBinaryPath(c.binaryPath);
        // An empty entry means that the case has no dependency, so none is added.
        if (!c.dependency.empty()) {
            service.AddDependency(c.dependency);
        }
        const auto result = service.Create();
        EXPECT_FALSE(result.second) << c.name;
        EXPECT_EQ(Code(result), c.error) << c.name;
    }
    // Checked once after all the cases, so a file left by any one of them fails the test.
    EXPECT_TRUE(std::filesystem::is_empty(Folder()));
}

TEST_F(WinServiceTest, CreateReportsAPartThatCouldNotBeWritten) {
    // A plain file takes the place of the folder for boot links, so the link for an Auto service
    // cannot be made.
    std::ofstream(Folder() + "/multi-user.target.wants") << "not a folder";
    WinService service("VellixService");
    Describe(service, WinService::Auto);
    const auto result = service.Create();
    EXPECT_FALSE(result.second);
    EXPECT_NE(Code(result), 0);
    // No unit may remain after a failed Create, or the next attempt would report the service as
    // installed.
    EXPECT_FALSE(std::filesystem::exists(Unit("VellixService")));
}

TEST_F(WinServiceTest, AccountWithoutRightsGetsAccessDenied) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another account";
    }
    // The identity is changed in a child, because the test process itself must stay root.
    const pid_t child = fork();
    if (child == 0) {
        bool ok = setresuid(65534, 65534, 65534) == 0;
        WinService service("VellixService");
        service.SetBinaryPath("/bin/true");
        // 5 is the Windows code ERROR_ACCESS_DENIED. If the switch of identity failed, Create is
        // not even tried.
        ok = ok && Code(service.Create()) == 5;
        // Leaves without running destructors, so the child does not remove the temporary folder
        // that it shares with the parent.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(std::filesystem::exists(Unit("VellixService")));
}

// Sends the events to a file in the temporary folder and splits that file into fields for the
// checks.
class EventLogTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("VORN_EVENTLOG_FILE", file_.c_str(), 1); }
    void TearDown() override { unsetenv("VORN_EVENTLOG_FILE"); }
    // Cuts each line at its tabs: a line of x, tab, y gives the fields x and y. The text after the
    // last tab is added after the loop, so a line without tabs is one field. A file that is not
    // there gives no lines.
    std::vector<std::vector<std::string>> Lines() const {
        std::vector<std::vector<std::string>> lines;
        std::ifstream in(file_);
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> fields;
            std::size_t start = 0;
            for (auto tab = line.find('\t'); tab != std::string::npos;
                 tab = line.find('\t', start)) {
                fields.push_back(line.substr(start, tab - start));
                start = tab + 1;
            }
            fields.push_back(line.substr(start));
            lines.push_back(fields);
        }
        return lines;
    }
    // Must stay declared before file_, as members are initialised in this order and file_ takes
    // its path from the folder.
    TempTree folder_;
    std::string file_ = folder_.Path("events.log");
};

TEST_F(EventLogTest, LevelsMapToTypesAndEachEventIsOneLine) {
    // Level 2 is a warning and 3 an error, while 0, 1 and the out-of-range 4 all count as
    // information.
    for (std::int32_t level : {0, 1, 2, 3, 4}) {
        EXPECT_TRUE(
            WriteEventLog("VellixService", 0, "Vorn level " + std::to_string(level), level));
    }
    // Newline and tab separate events and fields, so they are written as backslash sequences. The
    // backslash itself is doubled, which keeps a written \\n apart from a real line break.
    EXPECT_TRUE(WriteEventLog("VellixService", 7, "two\nlines\tand\\", 3));
    EXPECT_FALSE(WriteEventLog("", 0, "dropped", 1));

    const auto lines = Lines();
    // Five levels and the escaped text make six lines; the event with an empty source was refused
    // and left none.
    ASSERT_EQ(lines.size(), 6u);
    const std::vector<std::string> types = {"information", "information", "warning", "error",
                                            "information"};
    for (std::size_t i = 0; i < types.size(); ++i) {
        ASSERT_EQ(lines[i].size(), 6u);
        EXPECT_EQ(lines[i][1], "VellixService");
        EXPECT_EQ(lines[i][2], std::to_string(getpid()));
        EXPECT_EQ(lines[i][3], types[i]);
        EXPECT_EQ(lines[i][4], "0");
        EXPECT_EQ(lines[i][5], "Vorn level " + std::to_string(i));
    }
    EXPECT_EQ(lines[5][4], "7");
    EXPECT_EQ(lines[5][5], "two\\nlines\\tand\\\\");
}

TEST_F(EventLogTest, UnwritableFileIsReported) {
    // The folder named missing does not exist, so the file cannot be created, and the caller
    // learns of it from the return value.
    setenv("VORN_EVENTLOG_FILE", folder_.Path("missing/events.log").c_str(), 1);
    EXPECT_FALSE(WriteEventLog("VellixService", 0, "lost", 1));
}

}  // namespace
}  // namespace Vorn
