#include "vorn/process/process_launcher.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "desktop_rig/rig_process.h"
#include "vorn/application/log_hook.h"
#include "vorn/foundation/exception.h"
#include "vorn/process/process_finder.h"
#include "vorn/process/user_rights.h"
#include "vorn/system/exec_array.h"
#include "vorn/test_support/inheritable_descriptors.h"
#include "vorn/test_support/met_exception_types.h"
#include "vorn/test_support/no_new_descriptors.h"
#include "vorn/test_support/text_file.h"

namespace fs = std::filesystem;
using Vorn::Processes::ProcessLauncher;

namespace {

// Runs a system tool (useradd, userdel) and gives its exit status; -1 when it cannot run.
int RunTool(const std::vector<std::string>& argv) {
    auto args = Vorn::ExecArray(argv);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, args.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program as this process's account with exactly `environment` and waits for its end.
void RunWith(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    auto args = Vorn::ExecArray(argv);
    auto variables = Vorn::ExecArray(environment);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, args.data(), variables.data()) == 0) {
        waitpid(pid, nullptr, 0);
    }
}

template <typename Condition>
bool WaitFor(Condition condition) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Scopes that take every program at once.
class AcceptingScopes : public Vorn::Processes::ProgramScopes {
public:
    bool Place(pid_t, const Vorn::Processes::SessionUser&) override { return true; }
};

class ProcessLauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("vorn_launch_" + std::to_string(getpid()));
        fs::create_directories(folder_);
        // Writable for the throwaway user too.
        fs::permissions(folder_, fs::perms::all | fs::perms::sticky_bit);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The current account, with the record file and the stay flag in its environment.
    Vorn::Processes::SessionUser Me(const fs::path& record, bool stay) {
        auto user = Vorn::Processes::DescribeUser(geteuid(), {"VORN_RECORD_FILE=" + record.string(),
                                                              stay ? "VORN_RECORD_STAY=1" : "A=1"});
        EXPECT_TRUE(user);
        return *user;
    }

    fs::path folder_;
    ProcessLauncher launcher_;
};

// A user made for one test, removed at the end whatever happens.
class ThrowawayUser {
public:
    explicit ThrowawayUser(const fs::path& home) {
        std::random_device random;
        name_ =
            "vorn_t" + std::to_string(getpid() % 100000) + "_" + std::to_string(random() % 10000);
        if (RunTool({"/usr/sbin/useradd", "--no-create-home", "--home-dir", home.string(),
                     "--user-group", "--shell", "/usr/sbin/nologin", name_}) != 0) {
            name_.clear();
        }
    }
    ~ThrowawayUser() {
        if (!name_.empty()) {
            RunTool({"/usr/sbin/userdel", name_});
        }
    }
    const std::string& Name() const { return name_; }

private:
    std::string name_;
};

// Makes a throwaway user for one test into `user`; the reason when none can be made.
std::string WhyNoThrowawayUser(std::optional<ThrowawayUser>& user, const fs::path& home) {
    if (geteuid() != 0 || access("/usr/sbin/useradd", X_OK) != 0) {
        return "making a throwaway user needs root and useradd";
    }
    user.emplace(home);
    return user->Name().empty() ? "useradd could not make a throwaway user" : "";
}

// The witness libraries (tests/root_witness) in a folder the user can read, laid out for each way a
// variable makes the loader or the C library load a library: as a file (LD_PRELOAD, LD_AUDIT), a
// folder with setpriv's dependency (LD_LIBRARY_PATH), a folder of character-set modules
// (GCONV_PATH). Each loaded by a process running as root leaves a "*.ran-as-root" mark.
class RootWitnesses {
public:
    explicit RootWitnesses(const fs::path& folder) : folder_(folder) {
        fs::create_directories(folder_ / "library_path");
        fs::create_directories(folder_ / "gconv");
        fs::copy_file(VORN_ROOT_WITNESS, Library());
        fs::copy_file(VORN_ROOT_WITNESS, folder_ / "gconv" / "witness.so");
        fs::copy_file(VORN_ROOT_WITNESS_SETPRIV_DEPENDENCY,
                      folder_ / "library_path" / "libcap-ng.so.0");
        fs::create_symlink(RealLibrary("libcap-ng.so.0"),
                           folder_ / "library_path" / "libcap-ng-real.so.0");
        std::ofstream(folder_ / "gconv" / "gconv-modules")
            << "module INTERNAL VORN-WITNESS// witness 1\n"
            << "module VORN-WITNESS// INTERNAL witness 1\n";
    }

    std::string Library() const { return (folder_ / "witness.so").string(); }
    std::string LibraryPath() const { return (folder_ / "library_path").string(); }
    std::string CharsetModules() const { return (folder_ / "gconv").string(); }

    // What the marks say; empty when no code of theirs ran as root.
    std::string RanAsRoot() const {
        std::string marks;
        for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
            if (entry.path().extension() == ".ran-as-root") {
                marks += Vorn::Testing::ReadText(entry.path().string());
            }
        }
        return marks;
    }
    void ClearMarks() const {
        for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
            if (entry.path().extension() == ".ran-as-root") {
                fs::remove(entry.path());
            }
        }
    }

private:
    // Where the loader finds a library of the system.
    static std::string RealLibrary(const char* name) {
        void* handle = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
        link_map* map = nullptr;
        std::string path = handle && dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 ? map->l_name : "";
        if (handle) {
            dlclose(handle);
        }
        return path;
    }

    fs::path folder_;
};

// A program of the system's that records its user and its variables into VORN_RECORD_FILE, like
// the programs a user starts, so that libraries the user's variables name load into it whatever
// runtime this test was built with (a sanitizer's runtime refuses a library preloaded before it).
const std::vector<std::string> kEnvironmentRecorder = {
    "/bin/sh", "-c",
    "{ echo \"uid=$(/usr/bin/id -u)\"; /usr/bin/env | /bin/sed 's/^/env /'; } "
    ">\"$VORN_RECORD_FILE.part\" && /bin/mv \"$VORN_RECORD_FILE.part\" \"$VORN_RECORD_FILE\""};

// Nothing of the user's environment reaches a process that runs as root to start the user's
// program, held for a scope or not, so a library the user names to the loader never runs as
// root; the program itself, as the user, has every variable. Each variable is first shown to make
// a program running as root load its witness.
// With no descriptor left for the wake of its reaper, a launcher is not made: it says why rather
// than start a reaper that its stop could never wake.
TEST(ProcessLauncherStartTest, NoDescriptorForTheReapersWakeIsSaidAtOnce) {
    std::unique_ptr<ProcessLauncher> launcher;
    std::optional<std::string> failure;
    {
        Vorn::Testing::MeetSystemExceptionTypes();  // while descriptors are left
        Vorn::Testing::NoNewDescriptors none;
        ASSERT_TRUE(none.Lowered());
        try {
            launcher = std::make_unique<ProcessLauncher>(nullptr);
        } catch (const Vorn::SystemException& error) {
            failure = error.what();
        }
    }
    if (launcher) {
        // Its stop would wait for the reaper for ever: left to the end of the test program.
        (void)launcher.release();
        FAIL() << "a launcher was made whose reaper cannot be woken";
    }
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find("reaper"), std::string::npos) << *failure;
    EXPECT_NE(failure->find(std::strerror(EMFILE)), std::string::npos) << *failure;
}

TEST_F(ProcessLauncherTest, NoVariableOfTheUsersReachesWhatRunsAsRoot) {
    std::optional<ThrowawayUser> throwaway;
    if (const std::string whyNot = WhyNoThrowawayUser(throwaway, folder_ / "home");
        !whyNot.empty()) {
        GTEST_SKIP() << whyNot;
    }
    const passwd* account = getpwnam(throwaway->Name().c_str());
    ASSERT_NE(account, nullptr);
    const uid_t uid = account->pw_uid;
    const RootWitnesses witnesses(folder_ / "witness");
    const std::string setpriv = "/usr/bin/setpriv";
    struct Row {
        std::string name;
        std::string value;
        std::vector<std::string> rootProgram;  // loads the witness as root when given the variable
    } const rows[] = {
        {"LD_PRELOAD", witnesses.Library(), {"/bin/true"}},
        {"LD_AUDIT", witnesses.Library(), {"/bin/true"}},
        {"LD_LIBRARY_PATH", witnesses.LibraryPath(), {setpriv, "--clear-groups", "/bin/true"}},
        {"GCONV_PATH",
         witnesses.CharsetModules(),
         {"/usr/bin/iconv", "-f", "VORN-WITNESS", "/dev/null"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunWith(row.rootProgram, {row.name + "=" + row.value});
        ASSERT_NE(witnesses.RanAsRoot(), "") << "the witness is not loaded as root";
        witnesses.ClearMarks();
    }
    for (const bool held : {false, true}) {
        ProcessLauncher launcher(held ? std::make_unique<AcceptingScopes>() : nullptr);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name + (held ? ", held for a scope" : ""));
            const fs::path record = folder_ / (row.name + (held ? ".held" : "") + ".record");
            const auto user = Vorn::Processes::DescribeUser(
                uid, {"VORN_RECORD_FILE=" + record.string(), row.name + "=" + row.value});
            ASSERT_TRUE(user);
            ASSERT_GT(launcher.StartAs(*user, kEnvironmentRecorder), 0);
            ASSERT_TRUE(WaitFor([&] { return fs::exists(record); }));
            const auto lines = Vorn::Testing::ReadLines(record.string());
            EXPECT_TRUE(Contains(lines, "uid=" + std::to_string(uid)));
            EXPECT_TRUE(Contains(lines, "env " + row.name + "=" + row.value));
            EXPECT_EQ(witnesses.RanAsRoot(), "");
            witnesses.ClearMarks();
        }
    }
}

// The command lines that hold `text`, each with its arguments joined by blanks, of the processes
// `pids` (every process when none is given), read with the rights of `reader`.
std::vector<std::string> CommandLinesHolding(const std::string& text,
                                             const Vorn::Processes::SessionUser& reader,
                                             std::vector<pid_t> pids = {}) {
    std::vector<std::string> found;
    Vorn::Processes::RunWithUserRights(reader, [&] {
        std::error_code error;
        if (pids.empty()) {
            for (const auto& entry : fs::directory_iterator("/proc", error)) {
                const std::string name = entry.path().filename().string();
                if (name.find_first_not_of("0123456789") == std::string::npos) {
                    pids.push_back(std::stoi(name));
                }
            }
        }
        for (const pid_t pid : pids) {
            std::string line = Vorn::Testing::ReadText("/proc/" + std::to_string(pid) + "/cmdline");
            std::replace(line.begin(), line.end(), '\0', ' ');
            if (line.find(text) != std::string::npos) {
                found.push_back(line);
            }
        }
    });
    return found;
}

// Every account may read every process's command line, only its own processes' environments:
// another account that reads every command line while programs start for a user, held for a
// scope or not, finds no variable of the user's session there, and the programs have them all.
TEST_F(ProcessLauncherTest, NoVariableOfTheSessionShowsOnACommandLine) {
    std::optional<ThrowawayUser> throwaway;
    if (const std::string whyNot = WhyNoThrowawayUser(throwaway, folder_ / "home");
        !whyNot.empty()) {
        GTEST_SKIP() << whyNot;
    }
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) {
        GTEST_SKIP() << "the reading account, nobody, is missing";
    }
    const auto reader = Vorn::Processes::DescribeUser(nobody->pw_uid, {});
    ASSERT_TRUE(reader);
    const uid_t uid = getpwnam(throwaway->Name().c_str())->pw_uid;
    const std::string secret =
        "vorn-token-" + std::to_string(getpid()) + "-" + std::to_string(std::random_device()());

    // Reads every command line, over and over, while the programs start.
    std::atomic<bool> reading{true};
    std::vector<std::string> seenMeanwhile;
    std::thread watcher([&] {
        while (reading) {
            for (auto& line : CommandLinesHolding(secret, *reader)) {
                seenMeanwhile.push_back(std::move(line));
            }
        }
    });
    std::vector<std::string> seenAtStart;
    for (const bool held : {false, true}) {
        ProcessLauncher launcher(held ? std::make_unique<AcceptingScopes>() : nullptr);
        for (int start = 0; start < 10; ++start) {
            SCOPED_TRACE((held ? "held for a scope, start " : "start ") + std::to_string(start));
            const fs::path record =
                folder_ / ((held ? "held." : "") + std::to_string(start) + ".record");
            const auto user = Vorn::Processes::DescribeUser(
                uid, {"VORN_RECORD_FILE=" + record.string(), "VORN_SESSION_SECRET=" + secret});
            ASSERT_TRUE(user);
            const pid_t pid = launcher.StartAs(*user, kEnvironmentRecorder);
            ASSERT_GT(pid, 0);
            // The process the start made, whatever it runs by now.
            for (auto& line : CommandLinesHolding(secret, *reader, {pid})) {
                seenAtStart.push_back(std::move(line));
            }
            ASSERT_TRUE(WaitFor([&] { return fs::exists(record); }));
            EXPECT_TRUE(Contains(Vorn::Testing::ReadLines(record.string()),
                                 "env VORN_SESSION_SECRET=" + secret));
        }
    }
    reading = false;
    watcher.join();
    EXPECT_EQ(seenAtStart, std::vector<std::string>{});
    EXPECT_EQ(seenMeanwhile, std::vector<std::string>{});
}

std::mutex logMutex;
std::vector<std::string> logRecords;

void CollectLog(const char*, int, const char*, int, const char* text) {
    std::lock_guard<std::mutex> lock(logMutex);
    logRecords.emplace_back(text);
}

// What the launcher logs while the object lives.
class LogCollector {
public:
    LogCollector() {
        std::lock_guard<std::mutex> lock(logMutex);
        logRecords.clear();
        Vorn::SetLogHook(CollectLog);
    }
    ~LogCollector() { Vorn::SetLogHook(nullptr); }
    LogCollector(const LogCollector&) = delete;
    LogCollector& operator=(const LogCollector&) = delete;

    bool Holds(const std::string& text) const {
        std::lock_guard<std::mutex> lock(logMutex);
        return std::any_of(logRecords.begin(), logRecords.end(), [&](const std::string& record) {
            return record.find(text) != std::string::npos;
        });
    }
};

// The working folder is entered with the user's rights as the program starts, whatever a check
// before said: a folder the user cannot enter (another account's private one, swapped in after
// the check) starts nothing, which the start tells with the reason.
TEST_F(ProcessLauncherTest, TheWorkingFolderIsEnteredWithTheUsersRights) {
    std::optional<ThrowawayUser> throwaway;
    if (const std::string whyNot = WhyNoThrowawayUser(throwaway, folder_ / "home");
        !whyNot.empty()) {
        GTEST_SKIP() << whyNot;
    }
    const uid_t uid = getpwnam(throwaway->Name().c_str())->pw_uid;
    const fs::path open = folder_ / "open", closed = folder_ / "closed";
    fs::create_directories(open);
    fs::create_directories(closed);
    fs::permissions(closed, fs::perms::owner_all, fs::perm_options::replace);  // root's alone
    struct Case {
        const char* what;
        fs::path folder;
        bool starts;
    } const cases[] = {
        {"a folder the user may enter", open, true},
        {"another account's private folder", closed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path record = folder_ / (std::string(c.what) + ".record");
        const auto user =
            Vorn::Processes::DescribeUser(uid, {"VORN_RECORD_FILE=" + record.string()});
        ASSERT_TRUE(user);
        const LogCollector log;
        const pid_t pid =
            launcher_.StartAs(*user, {DesktopRig::RigProgram("vorn_record_args")}, c.folder);
        EXPECT_EQ(pid > 0, c.starts);
        if (c.starts) {
            ASSERT_TRUE(WaitFor([&] { return fs::exists(record); }));
            EXPECT_TRUE(
                Contains(Vorn::Testing::ReadLines(record.string()), "cwd=" + open.string()));
        } else {
            EXPECT_TRUE(log.Holds(throwaway->Name() + " cannot enter the folder \"" +
                                  closed.string() + "\": Permission denied"));
            EXPECT_FALSE(fs::exists(record));
        }
    }
}

// Stops each program's process as it is placed, as its user could once it has the user's ids.
class StoppingScopes : public Vorn::Processes::ProgramScopes {
public:
    bool Place(pid_t pid, const Vorn::Processes::SessionUser&) override {
        stopped_ = pid;
        return kill(pid, SIGSTOP) == 0;
    }
    pid_t Stopped() const { return stopped_; }

private:
    pid_t stopped_ = 0;
};

// A start whose process does not reach its program within the limit (stopped by its user, or held
// by a folder of the user's that never answers) holds the caller no longer: it gives 0 with the
// reason, and the process is ended and reaped.
TEST_F(ProcessLauncherTest, AStartThatDoesNotReachItsProgramInTimeIsEnded) {
    auto scopes = std::make_unique<StoppingScopes>();
    const StoppingScopes& stopping = *scopes;
    ProcessLauncher launcher(std::move(scopes), std::chrono::milliseconds(300));
    const fs::path record = folder_ / "record";
    const LogCollector log;
    EXPECT_EQ(launcher.StartAs(Me(record, false), {DesktopRig::RigProgram("vorn_record_args")}), 0);
    EXPECT_TRUE(log.Holds("did not reach the program within 300 ms and was ended"));
    ASSERT_GT(stopping.Stopped(), 0);
    EXPECT_TRUE(
        WaitFor([&] { return !fs::exists("/proc/" + std::to_string(stopping.Stopped())); }));
    EXPECT_FALSE(fs::exists(record));
}

// A program whose path holds '=' starts as itself, with its arguments, for another account too.
TEST_F(ProcessLauncherTest, AProgramWhosePathHoldsAnEqualsSignStarts) {
    std::optional<ThrowawayUser> throwaway;
    if (const std::string whyNot = WhyNoThrowawayUser(throwaway, folder_ / "home");
        !whyNot.empty()) {
        GTEST_SKIP() << whyNot;
    }
    const uid_t uid = getpwnam(throwaway->Name().c_str())->pw_uid;
    fs::create_directories(folder_ / "a=b");
    const fs::path program = folder_ / "a=b" / "c=d";
    fs::copy_file(DesktopRig::RigProgram("vorn_record_args"), program);
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held for a scope" : "without scopes");
        ProcessLauncher launcher(held ? std::make_unique<AcceptingScopes>() : nullptr);
        const fs::path record = folder_ / (held ? "held.record" : "record");
        const auto user =
            Vorn::Processes::DescribeUser(uid, {"VORN_RECORD_FILE=" + record.string()});
        ASSERT_TRUE(user);
        ASSERT_GT(launcher.StartAs(*user, {program.string(), "X=1", "--", "plain"}), 0);
        ASSERT_TRUE(WaitFor([&] { return fs::exists(record); }));
        const auto lines = Vorn::Testing::ReadLines(record.string());
        EXPECT_TRUE(Contains(lines, "uid=" + std::to_string(uid)));
        std::vector<std::string> arguments;
        for (const auto& line : lines) {
            if (line.rfind("arg=", 0) == 0) {
                arguments.push_back(line.substr(4));
            }
        }
        EXPECT_EQ(arguments, (std::vector<std::string>{"X=1", "--", "plain"}));
    }
}

TEST_F(ProcessLauncherTest, ProgramRunsAsTheUserWithItsArgumentsIntact) {
    const fs::path home = folder_ / "home";
    std::optional<ThrowawayUser> throwaway;
    if (const std::string whyNot = WhyNoThrowawayUser(throwaway, home); !whyNot.empty()) {
        GTEST_SKIP() << whyNot;
    }
    const std::string name = throwaway->Name();
    const passwd* account = getpwnam(name.c_str());
    ASSERT_NE(account, nullptr);
    const uid_t uid = account->pw_uid;
    fs::create_directories(home);
    ASSERT_EQ(chown(home.c_str(), uid, static_cast<gid_t>(-1)), 0);

    const fs::path record = folder_ / "record";
    auto user = Vorn::Processes::DescribeUser(
        uid, {"VORN_RECORD_FILE=" + record.string(), "VORN_RECORD_MARK=from the session"});
    ASSERT_TRUE(user);
    const std::vector<std::string> arguments = {
        "with space", "$(touch /tmp/vorn_pwned)", "'quoted' \"twice\"", "semi;colon", "", "--flag"};
    std::vector<std::string> argv = {DesktopRig::RigProgram("vorn_record_args")};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Vorn::Testing::InheritableDescriptors held;  // root's own, never the user's
    ASSERT_TRUE(held.Opened());
    const pid_t pid = launcher_.StartAs(*user, argv);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(record); }));

    const auto lines = Vorn::Testing::ReadLines(record.string());
    EXPECT_TRUE(Contains(lines, "uid=" + std::to_string(uid)));
    EXPECT_TRUE(Contains(lines, "gid=" + std::to_string(user->gid)));
    EXPECT_FALSE(Contains(lines, "gid=0"));
    EXPECT_TRUE(Contains(lines, "cwd=" + home.string()));
    EXPECT_TRUE(Contains(lines, "env HOME=" + home.string()));
    EXPECT_TRUE(Contains(lines, "env USER=" + name));
    EXPECT_TRUE(Contains(lines, "env VORN_RECORD_MARK=from the session"));
    EXPECT_TRUE(Contains(lines, "fds=0,1,2"));
    std::vector<std::string> recorded;
    for (const auto& line : lines) {
        if (line.rfind("arg=", 0) == 0) {
            recorded.push_back(line.substr(4));
        }
    }
    EXPECT_EQ(recorded, arguments);
    EXPECT_FALSE(fs::exists("/tmp/vorn_pwned"));
    EXPECT_TRUE(WaitFor([&] { return !launcher_.IsRunning(pid); }));
}

TEST_F(ProcessLauncherTest, ProgramGetsTheStandardDescriptorsOnly) {
    Vorn::Testing::InheritableDescriptors held;
    ASSERT_TRUE(held.Opened());
    const fs::path record = folder_ / "record";
    ASSERT_GT(launcher_.StartAs(Me(record, false), {DesktopRig::RigProgram("vorn_record_args")}),
              0);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(record); }));
    EXPECT_TRUE(Contains(Vorn::Testing::ReadLines(record.string()), "fds=0,1,2"))
        << Vorn::Testing::ReadText(record);
}

// The session a process is in, from its /proc/<pid>/stat ("pid (name) state ppid pgrp session").
pid_t SessionOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 1));
    char state = 0;
    pid_t parent = 0, group = 0, session = -1;
    fields >> state >> parent >> group >> session;
    return session;
}

// What the descriptors of a process are, "fd:target", from /proc/<pid>/fd.
std::set<std::string> DescriptorsOf(pid_t pid) {
    std::set<std::string> open;
    std::error_code error;
    for (const auto& entry :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        open.insert(entry.path().filename().string() + ":" +
                    fs::read_symlink(entry.path(), error).string());
    }
    return open;
}

// Whatever terminal or pipes the service has and whatever signals it blocks or ignores, a started
// program holds /dev/null as 0 to 2, leads a session of its own and blocks and ignores no
// signal, also when it was held until it got a scope.
TEST_F(ProcessLauncherTest, ProgramsGetNullStandardDescriptorsAndASessionOfTheirOwn) {
    Vorn::Testing::InheritableDescriptors held;
    ASSERT_TRUE(held.Opened());
    // A standard input that is no /dev/null, as a terminal would be.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const int savedIn = dup(0);
    ASSERT_EQ(dup2(pipeFds[0], 0), 0);
    struct sigaction ignore {};
    struct sigaction savedHangUp {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGHUP, &ignore, &savedHangUp);
    sigset_t blocked, savedMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &blocked, &savedMask);
    // A helper's channel, handed to the program as its descriptor 3 and nothing else with it.
    int channel[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel), 0);
    const std::string channelTarget =
        fs::read_symlink("/proc/self/fd/" + std::to_string(channel[1]));
    struct Case {
        const char* name;
        std::unique_ptr<Vorn::Processes::ProgramScopes> scopes;
        int channel;
    };
    Case cases[] = {{"without scopes", nullptr, -1},
                    {"held for a scope", std::make_unique<AcceptingScopes>(), -1},
                    {"with a channel", nullptr, channel[1]},
                    {"held, with a channel", std::make_unique<AcceptingScopes>(), channel[1]}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessLauncher launcher(std::move(c.scopes));
        const fs::path record = folder_ / (std::string(c.name) + ".record");
        const pid_t pid = launcher.StartAs(
            Me(record, true), {DesktopRig::RigProgram("vorn_record_args")}, {}, c.channel);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitFor([&] { return fs::exists(record); }));
        std::set<std::string> expected = {"0:/dev/null", "1:/dev/null", "2:/dev/null"};
        if (c.channel >= 0) {
            expected.insert("3:" + channelTarget);
        }
        EXPECT_EQ(DescriptorsOf(pid), expected);
        EXPECT_EQ(SessionOf(pid), pid);
        EXPECT_NE(SessionOf(pid), getsid(0));
        EXPECT_TRUE(Contains(Vorn::Testing::ReadLines(record.string()),
                             "signals blocked=0000000000000000 ignored=0000000000000000"))
            << Vorn::Testing::ReadText(record);
        launcher.Kill(pid);
    }
    pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
    sigaction(SIGHUP, &savedHangUp, nullptr);
    dup2(savedIn, 0);
    for (const int fd : {savedIn, pipeFds[0], pipeFds[1], channel[0], channel[1]}) {
        close(fd);
    }
}

// Every start asks the launcher's program check first, OpenAs's opener too: a program it refuses
// does not run, one it lets through does, and the check sees the user and the program.
TEST_F(ProcessLauncherTest, TheProgramCheckDecidesEveryStart) {
    const std::string recorder = DesktopRig::RigProgram("vorn_record_args");
    std::vector<std::pair<uid_t, std::string>> asked;
    launcher_.SetProgramCheck(
        [&](const Vorn::Processes::SessionUser& user, const std::string& program) {
            asked.emplace_back(user.uid, program);
            return program == recorder ? std::string() : std::string("not this one");
        });
    const fs::path record = folder_ / "record";
    const auto me = Me(record, false);
    EXPECT_EQ(launcher_.OpenAs(me, "https://example.invalid/"), 0);
    EXPECT_EQ(launcher_.StartAs(me, {"/bin/true"}), 0);
    EXPECT_GT(launcher_.StartAs(me, {recorder}), 0);
    EXPECT_TRUE(WaitFor([&] { return fs::exists(record); }));
    EXPECT_EQ(asked,
              (std::vector<std::pair<uid_t, std::string>>{
                  {me.uid, "/usr/bin/xdg-open"}, {me.uid, "/bin/true"}, {me.uid, recorder}}));
}

TEST_F(ProcessLauncherTest, EndedProgramsAreReaped) {
    const pid_t pid = launcher_.StartAs(Me(folder_ / "record", false),
                                        {DesktopRig::RigProgram("vorn_record_args")});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return !launcher_.IsRunning(pid); }));
    // Reaped, not a zombie: the process is gone from the system.
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid)));
}

TEST_F(ProcessLauncherTest, KillEndsOnlyProgramsItStarted) {
    const pid_t pid = launcher_.StartAs(Me(folder_ / "record", true),
                                        {DesktopRig::RigProgram("vorn_record_args")});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(folder_ / "record"); }));
    EXPECT_FALSE(launcher_.Kill(getpid()));
    EXPECT_FALSE(launcher_.Kill(1));
    EXPECT_TRUE(launcher_.IsRunning(pid));
    EXPECT_TRUE(launcher_.Kill(pid));
    ASSERT_TRUE(WaitFor([&] { return !launcher_.IsRunning(pid); }));
    EXPECT_FALSE(launcher_.Kill(pid));
}

// Whether the process has ended: gone, or a zombie that nobody reaped yet.
bool HasEnded(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) {
        return true;
    }
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

// A program that is ended takes along what it started in its session (the background child a
// helper running the user's code may leave), whether it is killed at once, ended by its grace, or
// ends by itself once asked; one that ends by itself unasked leaves its children running.
TEST_F(ProcessLauncherTest, AnEndedProgramTakesItsProcessGroupAlong) {
    struct Case {
        const char* name;
        std::string onTerm;  // the program's answer to SIGTERM
        std::function<bool(pid_t)> end;
    };
    const Case cases[] = {
        {"killed", "", [&](pid_t pid) { return launcher_.Kill(pid); }},
        {"ends when asked", "exit 0",
         [&](pid_t pid) { return launcher_.End(pid, std::chrono::seconds(5)); }},
        {"ignores the ask", "",
         [&](pid_t pid) { return launcher_.End(pid, std::chrono::milliseconds(300)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path childFile = folder_ / (std::string(c.name) + ".child");
        // The child ignores SIGTERM, as one that would outlive the ask.
        const pid_t pid = launcher_.StartAs(
            Me(folder_ / "record", false),
            {"/bin/sh", "-c",
             "(trap '' TERM; exec sleep 60) & echo $! > '" + childFile.string() + "'; trap '" +
                 c.onTerm + "' TERM; while :; do sleep 0.05; done"});
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitFor([&] { return !Vorn::Testing::ReadText(childFile.string()).empty(); }));
        const pid_t child = std::stoi(Vorn::Testing::ReadText(childFile.string()));
        ASSERT_TRUE(c.end(pid));
        EXPECT_TRUE(WaitFor([&] { return !launcher_.IsRunning(pid); }));
        EXPECT_TRUE(WaitFor([&] { return HasEnded(child); })) << "the child runs on";
    }
    const fs::path childFile = folder_ / "unasked.child";
    const pid_t pid =
        launcher_.StartAs(Me(folder_ / "record", false),
                          {"/bin/sh", "-c", "sleep 60 & echo $! > '" + childFile.string() + "'"});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return !launcher_.IsRunning(pid); }));
    const pid_t child = std::stoi(Vorn::Testing::ReadText(childFile.string()));
    EXPECT_FALSE(HasEnded(child)) << "a program's own end ended what it started";
    kill(child, SIGKILL);
}

TEST_F(ProcessLauncherTest, ProgramsThatCannotStartGiveZero) {
    const auto me = Me(folder_ / "record", false);
    EXPECT_EQ(launcher_.StartAs(me, {}), 0);
    EXPECT_EQ(launcher_.StartAs(me, {"vorn_record_args"}), 0);  // not a full path
    EXPECT_EQ(launcher_.StartAs(me, {(folder_ / "missing").string()}), 0);
}

TEST_F(ProcessLauncherTest, OpeningHandsTheTargetToTheUsersProgramAsOneArgument) {
    if (access("/usr/bin/xdg-open", X_OK) != 0) {
        GTEST_SKIP() << "xdg-open is not installed (package xdg-utils)";
    }
    const fs::path record = folder_ / "record";
    // Outside a desktop environment xdg-open hands URLs to the user's BROWSER.
    auto user = Vorn::Processes::DescribeUser(
        geteuid(), {"VORN_RECORD_FILE=" + record.string(),
                    "BROWSER=" + DesktopRig::RigProgram("vorn_record_args")});
    ASSERT_TRUE(user);
    const std::string target = "https://example.invalid/a b?c=1;d$(touch /tmp/vorn_pwned)";
    ASSERT_GT(launcher_.OpenAs(*user, target), 0);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(record); }));
    EXPECT_TRUE(Contains(Vorn::Testing::ReadLines(record.string()), "arg=" + target));
    EXPECT_FALSE(fs::exists("/tmp/vorn_pwned"));
}

TEST_F(ProcessLauncherTest, FindByExecutableTellsApartProgramsOfTheSameName) {
    // Longer than the kernel's 15-character process name, which would not tell them apart.
    const std::string name = "a_stand_in_with_a_long_name";
    fs::create_directories(folder_ / "one");
    fs::create_directories(folder_ / "two");
    for (const char* sub : {"one", "two"}) {
        fs::copy_file(DesktopRig::RigProgram("vorn_record_args"), folder_ / sub / name);
    }
    const pid_t first =
        launcher_.StartAs(Me(folder_ / "record1", true), {(folder_ / "one" / name).string()});
    const pid_t second =
        launcher_.StartAs(Me(folder_ / "record2", true), {(folder_ / "two" / name).string()});
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_EQ(Vorn::Processes::FindByExecutable((folder_ / "one" / name).string()),
              std::vector<pid_t>{first});
    EXPECT_EQ(Vorn::Processes::FindByExecutable((folder_ / "two" / ".." / "two" / name).string()),
              std::vector<pid_t>{second});
    EXPECT_TRUE(Vorn::Processes::FindByExecutable((folder_ / "none").string()).empty());
    launcher_.Kill(first);
    launcher_.Kill(second);
}

// Of the processes of one program, only those of the given account are found and can be ended
// through the program's path; a process of another program is never ended that way.
TEST_F(ProcessLauncherTest, OnlyTheAccountsProcessesOfAProgramAreFoundAndEnded) {
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || nobody == nullptr) {
        GTEST_SKIP() << "starting a program as the nobody account needs root and that account";
    }
    const fs::path program = folder_ / "a_plug_in";
    fs::copy_file(DesktopRig::RigProgram("vorn_record_args"), program);
    const auto other = Vorn::Processes::DescribeUser(
        nobody->pw_uid,
        {"VORN_RECORD_FILE=" + (folder_ / "record2").string(), "VORN_RECORD_STAY=1"});
    ASSERT_TRUE(other);
    const pid_t mine = launcher_.StartAs(Me(folder_ / "record1", true), {program.string()});
    const pid_t theirs = launcher_.StartAs(*other, {program.string()});
    ASSERT_GT(mine, 0);
    ASSERT_GT(theirs, 0);
    ASSERT_EQ(Vorn::Processes::FindByExecutable(program.string()).size(), 2u);

    EXPECT_EQ(Vorn::Processes::FindByExecutableAs(program.string(), geteuid()),
              std::vector<pid_t>{mine});
    EXPECT_EQ(Vorn::Processes::FindByExecutableAs(program.string(), nobody->pw_uid),
              std::vector<pid_t>{theirs});
    EXPECT_FALSE(Vorn::Processes::KillIfRunningAs(theirs, program.string(), geteuid()));
    EXPECT_FALSE(Vorn::Processes::KillIfRunningAs(mine, (folder_ / "another").string(), geteuid()));
    EXPECT_TRUE(launcher_.IsRunning(mine));
    EXPECT_TRUE(Vorn::Processes::KillIfRunningAs(mine, program.string(), geteuid()));
    EXPECT_TRUE(WaitFor([&] { return !launcher_.IsRunning(mine); }));
    EXPECT_TRUE(launcher_.IsRunning(theirs));
    launcher_.Kill(theirs);
}

}  // namespace
