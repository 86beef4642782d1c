/*
 * Drives the registry command-line tool from outside and judges it by its exit code, standard
 * output and standard error. Each test gets a fresh registry folder from the fixture, which the
 * tool finds through the environment it inherits. Runs within a test share that folder, so a value
 * set by one run is there for the next, and later checks build on earlier ones.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>

#include "temp_registry.h"

extern char** environ;

namespace Vorn::Registry {
namespace {

// The exit code stays -1 when the tool could not be started, and is also -1 when a signal ended
// it.
struct ToolResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as an empty string. Binary mode keeps the bytes exact for the
// comparisons.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class VornRegTest : public TempRegistryTest {
protected:
    // Runs the real tool as a separate process, as people and black-box tests do.
    ToolResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), VORN_REG_TOOL);
        std::vector<char*> argv;
        // By reference, since argv must point into the strings of args itself; args must not
        // change from here until the spawn.
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        // Output goes to files rather than pipes, so the tool cannot block on a full pipe while
        // the test waits for it to end. Both files are truncated on each run, so nothing is left
        // over from the one before.
        const std::string outFile = Folder() + "/out.txt";
        const std::string errFile = Folder() + "/err.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        pid_t pid = 0;
        ToolResult result;
        // Passing environ hands VORN_REGISTRY_DIR, set by the fixture, to the tool. The result is
        // an error number, not -1 with errno.
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << argv[0];
            return result;
        }
        int status = 0;
        // The output files are complete only once the tool has ended, so the wait comes before
        // they are read.
        waitpid(pid, &status, 0);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = Slurp(outFile);
        result.err = Slurp(errFile);
        return result;
    }
};

TEST_F(VornRegTest, EveryValueTypeRoundTrips) {
    struct Case {
        std::string type;
        std::vector<std::string> data;
        std::string printed;
    };
    const std::vector<Case> cases = {
        {"sz", {"Hello, Wörld 中文"}, "Hello, Wörld 中文\n"},
        {"sz", {""}, "\n"},
        {"expand_sz", {"%TEMP%\\vorn"}, "%TEMP%\\vorn\n"},
        {"dword", {"4294967295"}, "4294967295\n"},
        {"dword", {"0x1F90"}, "8080\n"},
        {"dword_be", {"1"}, "1\n"},
        {"qword", {"18446744073709551615"}, "18446744073709551615\n"},
        {"binary", {"00ff10Ab"}, "00ff10ab\n"},
        {"binary", {""}, "\n"},
        {"multi_sz", {"first", "second item", "drei"}, "first\nsecond item\ndrei\n"},
    };
    for (const auto& c : cases) {
        // Every case overwrites the same value with a new type and data. It is written and read
        // with different letter case, which shows that key and value names match regardless of
        // case.
        std::vector<std::string> set = {"set", "HKLM\\Software\\Vorn\\Test", "value", c.type};
        set.insert(set.end(), c.data.begin(), c.data.end());
        const auto written = Run(set);
        ASSERT_EQ(written.exitCode, 0) << c.type << ": " << written.err;
        const auto read = Run({"get", "hklm\\SOFTWARE\\vorn\\test", "VALUE"});
        EXPECT_EQ(read.exitCode, 0) << c.type << ": " << read.err;
        EXPECT_EQ(read.out, c.printed) << c.type;
    }
    // Only the last case, the multi_sz one, is left. Its items are separated by newlines here too,
    // so one value may span several lines of the listing.
    const auto listed = Run({"list", "HKLM\\Software\\Vorn\\Test"});
    EXPECT_EQ(listed.out, "value\tmulti_sz\tfirst\nsecond item\ndrei\n");
}

TEST_F(VornRegTest, ViewsHivesAndDefaultValue) {
    // The 32-bit view stores this under WOW6432Node, so the 64-bit write of 2 to the same path
    // below does not replace the 1.
    ASSERT_EQ(Run({"--view", "32", "set", "HKLM\\Software\\Vorn\\Rpc\\Node", "port", "dword", "1"})
                  .exitCode,
              0);
    ASSERT_EQ(Run({"set", "HKEY_LOCAL_MACHINE\\Software\\Vorn\\Rpc\\Node", "port", "dword", "2"})
                  .exitCode,
              0);
    ASSERT_EQ(Run({"set", "HKCU\\Software\\Vorn\\Rpc\\Node", "", "sz", "default"}).exitCode, 0);
    // The option is accepted after the command's arguments as well as before the command.
    EXPECT_EQ(Run({"get", "HKLM\\Software\\Vorn\\Rpc\\Node", "port", "--view", "32"}).out, "1\n");
    EXPECT_EQ(Run({"get", "HKLM\\Software\\WOW6432Node\\Vorn\\Rpc\\Node", "port"}).out, "1\n");
    EXPECT_EQ(Run({"--view", "64", "get", "HKLM\\Software\\Vorn\\Rpc\\Node", "port"}).out, "2\n");
    // With no value name given, get reads the default value, the one set above under the empty
    // name.
    EXPECT_EQ(Run({"get", "HKEY_CURRENT_USER\\Software\\Vorn\\Rpc\\Node"}).out, "default\n");
    EXPECT_EQ(Run({"list", "HKLM\\Software"}).out, "Vorn\\\nWOW6432Node\\\n");

    EXPECT_EQ(Run({"delete", "HKLM\\Software\\Vorn\\Rpc\\Node", "PORT"}).exitCode, 0);
    // Without a value name the whole key goes, including the Rpc\Node keys still below it; the
    // 32-bit branch stays.
    EXPECT_EQ(Run({"delete", "HKLM\\Software\\Vorn"}).exitCode, 0);
    EXPECT_EQ(Run({"list", "HKLM\\Software"}).out, "WOW6432Node\\\n");
}

TEST_F(VornRegTest, MissingThingsAndBadInputGiveClearMessagesAndExitCodes) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    // Gives the failing set commands an existing value to leave alone; the last line of the test
    // checks it is still 5.
    ASSERT_EQ(Run({"set", "HKLM\\Software\\Vorn", "n", "dword", "5"}).exitCode, 0);
    const std::vector<Case> cases = {
        {{"get", "HKLM\\Software\\Missing", "n"}, 1, "registry key not found"},
        {{"get", "HKLM\\Software\\Vorn", "missing"}, 1, "value not found: missing"},
        {{"delete", "HKLM\\Software\\Missing"}, 1, "nothing to delete"},
        {{"get"}, 2, "wrong number of arguments"},
        {{"frobnicate", "HKLM\\x"}, 2, "unknown command"},
        {{"get", "HKXX\\Software", "n"}, 2, "unknown registry root"},
        {{"set", "HKLM\\Software\\Vorn", "n", "dword", "4294967296"}, 2, "not a number"},
        {{"set", "HKLM\\Software\\Vorn", "n", "dword", "-1"}, 2, "not a number"},
        {{"set", "HKLM\\Software\\Vorn", "n", "binary", "abc"}, 2, "two hexadecimal digits"},
        {{"set", "HKLM\\Software\\Vorn", "n", "float", "1"}, 2, "unknown value type"},
        {{"set", "HKLM\\Software\\\\Vorn", "n", "sz", "x"}, 3, "invalid registry key name"},
        {{"--view", "16", "get", "HKLM\\Software"}, 2, "--view takes 32 or 64"},
    };
    // Code 1 stands for something not found, 2 for a malformed command line and 3 for an error
    // from the registry, such as the empty level in the doubled backslash. Messages are matched in
    // part, and nothing may reach standard output.
    for (const auto& c : cases) {
        const auto result = Run(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args[0] << " " << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_TRUE(result.out.empty());
    }
    EXPECT_EQ(Run({"get", "HKLM\\Software\\Vorn", "n"}).out, "5\n");
}

TEST_F(VornRegTest, DamagedHiveIsReportedAndKept) {
    const std::string hive = Folder() + "/machine.db";
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // the tool starts.
    std::ofstream(hive) << "garbage that is not a registry hive";
    const auto result = Run({"set", "HKLM\\Software\\Vorn", "n", "dword", "5"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_NE(result.err.find("damaged"), std::string::npos) << result.err;
    // A byte-for-byte match shows that the tool did not replace the damaged file with a new hive.
    EXPECT_EQ(Slurp(hive), "garbage that is not a registry hive");
}

}  // namespace
}  // namespace Vorn::Registry
