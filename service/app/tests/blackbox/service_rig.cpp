/*
 * Starts a service program as a child process with its own folder, settings and environment, and
 * watches it from outside through its exit status, its log files and /proc. Settings and variables
 * collect as text lines until a start method writes the first to the INI file and Launch passes
 * the second to the child. Start then polls the registry tool until the record carries the child's
 * pid, which also yields the port. Stop and the methods that run a program to its end go through
 * WaitForExit, which kills a child that outlasts its limit, so no test hangs on one. The /proc
 * readers at namespace level need only a pid.
 */
#include "service_rig.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "vorn/system/spawn_file_actions.h"

// POSIX leaves this declaration to the program; it stays outside the namespaces so that it names
// the C library's variable.
extern char** environ;

namespace vellix {
namespace testing {
namespace {

namespace fs = std::filesystem;

// Bounds the wait for the discovery record, and also the whole run in RunToItsEnd and RunByHand.
constexpr std::chrono::seconds kStartLimit{30};
// How long a service may take to end after SIGTERM, or a second instance to end by itself, before
// it is killed.
constexpr std::chrono::seconds kStopLimit{30};

// What a command run without a shell wrote on `captured` (standard output or error; the other
// goes to /dev/null), and its exit status: -1 when it could not run or did not end in `limit`.
struct Ran {
    int status = -1;
    std::string text;
};

// Reads the pipe until the child closes it or the limit passes, then lets WaitForExit collect the
// child within ten more seconds. A command may thus take up to `limit` plus ten seconds, and text
// read before a timeout is kept.
Ran RunCapturing(const std::vector<std::string>& command,
                 const std::vector<std::string>& environment, int captured,
                 std::chrono::seconds limit) {
    Ran ran;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return ran;
    }
    // With standard error captured (2), standard output (1) is the one discarded, and the reverse.
    const int other = captured == STDOUT_FILENO ? STDERR_FILENO : STDOUT_FILENO;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], captured);
    posix_spawn_file_actions_addopen(&actions, other, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    // The arrays only point into the strings of `command` and `environment`, which must stay
    // unchanged until posix_spawn returns. Both need a closing null pointer.
    std::vector<char*> argv;
    for (const auto& part : command) {
        argv.push_back(const_cast<char*>(part.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& entry : environment) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so the first part of the command has to be a path to the
    // program.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go, or the read below would never see the end of
    // the output.
    close(pipeEnds[1]);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::array<char, 512> buffer;
    for (;;) {
        // Computed anew in each round, so the limit covers the whole output and not each single
        // read.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{pipeEnds[0], POLLIN, 0};
        // A failed spawn leaves before any wait. From poll, 0 means the time ran out and -1 an
        // error; both end the reading.
        if (spawned != 0 || left.count() <= 0 ||
            poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        const ssize_t count = read(pipeEnds[0], buffer.data(), buffer.size());
        // Zero is the end of the output: no process holds the write end any more.
        if (count <= 0) {
            break;
        }
        ran.text.append(buffer.data(), static_cast<std::size_t>(count));
    }
    close(pipeEnds[0]);
    // Without a successful spawn there is no child to wait for, and the status stays -1.
    if (spawned == 0) {
        ran.status = WaitForExit(pid, std::chrono::seconds(10));
    }
    return ran;
}

// The standard output of a command run without a shell, when it ended well.
std::optional<std::string> Capture(const std::vector<std::string>& command,
                                   const std::vector<std::string>& environment) {
    Ran ran = RunCapturing(command, environment, STDOUT_FILENO, std::chrono::seconds(10));
    if (ran.status != 0) {
        return std::nullopt;
    }
    // Drops the line end a tool prints, so that "4711\n" compares equal to std::to_string(4711) in
    // Start.
    while (!ran.text.empty() && (ran.text.back() == '\n' || ran.text.back() == '\r')) {
        ran.text.pop_back();
    }
    return ran.text;
}

}  // namespace

// Reaps the child, so a pid may be passed here only once. The loop asks waitpid without blocking
// and sleeps on the pidfd in between, which becomes readable when the process ends.
int WaitForExit(pid_t pid, std::chrono::seconds limit) {
    // Woken by the child's end itself, so that a short-lived child costs no polling delay
    // (through the system call: glibc's wrapper is declared without C linkage).
    const int exited = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Out of time: after SIGKILL the blocking waitpid still reaps the child, so no zombie is
        // left, and -1 marks the result as no exit status.
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            status = -1;
            break;
        }
        pollfd end{exited, POLLIN, 0};
        // Without a pidfd, or when poll fails, the loop falls back to asking every 10 ms. Other
        // results of poll just lead back to waitpid.
        if (exited < 0 || poll(&end, 1, static_cast<int>(left.count())) < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (exited >= 0) {
        close(exited);
    }
    // A child that calls exit(3) gives 3; one ended by a signal has no exit code and gives -1.
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Counts lines, not occurrences: a line that holds the text twice adds one. A folder that is
// missing gives 0, because the error code keeps the iterator from throwing.
int CountInLogs(const std::string& folder, const std::string& text) {
    int count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            count += line.find(text) != std::string::npos ? 1 : 0;
        }
    }
    return count;
}

namespace {

// The arguments a process was started with, after its program's name.
std::vector<std::string> ArgumentsOf(const fs::path& process) {
    std::ifstream file(process / "cmdline");
    std::vector<std::string> arguments;
    // The kernel separates the arguments with NUL bytes: "helper\0--hot-keys\0" reads as "helper"
    // and "--hot-keys", and the first is dropped below.
    for (std::string argument; std::getline(file, argument, '\0');) {
        arguments.push_back(argument);
    }
    if (!arguments.empty()) {
        arguments.erase(arguments.begin());
    }
    return arguments;
}

}  // namespace

// Scans /proc and keeps a process only when its executable, its parent and its exact argument list
// all match. With the default empty list, a helper started with an argument is therefore not
// found.
std::vector<pid_t> HelpersOf(pid_t service, const std::string& program,
                             const std::vector<std::string>& arguments) {
    std::error_code error;
    // A service running from /opt/a/service and the program "helper" give /opt/a/helper.
    const fs::path beside =
        fs::read_symlink("/proc/" + std::to_string(service) + "/exe", error).parent_path() /
        program;
    std::vector<pid_t> helpers;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Only the all-digit names in /proc are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // A process may end during the scan or hide its link; the path is then empty, matches
        // nothing and is skipped.
        std::error_code gone;
        if (fs::read_symlink(entry.path() / "exe", gone) != beside) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        std::getline(stat, text);
        // The program's name stands in parentheses and may itself hold spaces or ")", so parsing
        // starts after the last one: "12 (a b) S 7 ..." leaves "S 7 ...", state S and parent 7.
        // For an empty text rfind gives npos, npos + 1 wraps to 0, and the substring is empty.
        std::istringstream fields(text.substr(std::min(text.size(), text.rfind(')') + 1)));
        std::string state;
        pid_t parent = 0;
        if (fields >> state >> parent && parent == service &&
            ArgumentsOf(entry.path()) == arguments) {
            helpers.push_back(static_cast<pid_t>(std::stoi(name)));
        }
    }
    return helpers;
}

std::vector<std::string> InheritableDescriptorsOf(pid_t pid) {
    constexpr unsigned long kCloseOnExec = 02000000;  // O_CLOEXEC in the "flags:" octal field
    const std::string process = "/proc/" + std::to_string(pid);
    std::vector<std::string> inheritable;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(process + "/fdinfo", error)) {
        const std::string fd = entry.path().filename().string();
        std::ifstream info(entry.path());
        std::string line;
        while (std::getline(info, line)) {
            // The flags are octal: 02100002 has the close-on-exec bit and is passed over, while
            // 0100002 lacks it and is listed.
            if (line.rfind("flags:", 0) == 0 && std::stoi(fd) > 2 &&
                (std::stoul(line.substr(6), nullptr, 8) & kCloseOnExec) == 0) {
                std::error_code unreadable;
                inheritable.push_back(fd + " -> " +
                                      fs::read_symlink(process + "/fd/" + fd, unreadable).string());
            }
        }
    }
    return inheritable;
}

ServiceRig::ServiceRig() {
    char folder[] = "/tmp/vellix-service-XXXXXX";
    // mkdtemp replaces the X's in the array itself, so `folder` holds the real name afterwards.
    if (mkdtemp(folder) != nullptr) {
        folder_ = folder;
        // mkdtemp creates the folder for its owner alone; this lets other accounts read and enter
        // it.
        chmod(folder_.c_str(), 0755);
        for (const char* sub : {"registry", "data", "events", "backlight"}) {
            fs::create_directories(folder_ + "/" + sub);
        }
    }
    AddSetting("morrit", "backlightdir", folder_ + "/backlight");
    // No test reaches the deployment's speech service: a test names its own broker and hosts.
    AddSetting("HOLV", "HOST", "127.0.0.1:1");
    AddSetting("VOICE", "HOST", "127.0.0.1:1");
    // No test reaches the host's Bluetooth: the system bus is a socket nobody listens on unless a
    // test names a bus of its own.
    SetEnvironment("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + folder_ + "/no-system-bus");
}

// The service ends before its folder is removed, so it cannot write there during the removal. Stop
// does nothing more when a test has already stopped it.
ServiceRig::~ServiceRig() {
    Stop();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

// Lies below the folder that Environment passes as PROGRAMDATA and APPDATA; the two must change
// together.
std::string ServiceRig::DataFolder() const {
    return folder_ + "/data/tavik/VellixService";
}

std::string ServiceRig::LogFolder() const {
    return DataFolder() + "/log";
}

void ServiceRig::AddSetting(const std::string& section, const std::string& name,
                            const std::string& value) {
    const std::string key = "[" + section + "]\n" + name + "=";
    settings_.erase(
        std::remove_if(settings_.begin(), settings_.end(),
                       [&key](const std::string& line) { return line.rfind(key, 0) == 0; }),
        settings_.end());
    settings_.push_back(key + value + "\n");
}

void ServiceRig::WriteSettings() const {
    fs::create_directories(DataFolder());
    // Opening truncates the file, so it holds just the current settings at each start.
    std::ofstream file(DataFolder() + "/VellixService.ini");
    for (const auto& setting : settings_) {
        file << setting;
    }
}

void ServiceRig::SetEnvironment(const std::string& name, const std::string& value) {
    const std::string prefix = name + "=";
    extraEnvironment_.erase(
        std::remove_if(extraEnvironment_.begin(), extraEnvironment_.end(),
                       [&prefix](const std::string& extra) { return extra.rfind(prefix, 0) == 0; }),
        extraEnvironment_.end());
    extraEnvironment_.push_back(prefix + value);
}

namespace {

bool HasEntry(const std::vector<std::string>& environment, const std::string& prefix) {
    return std::any_of(environment.begin(), environment.end(),
                       [&prefix](const std::string& entry) { return entry.rfind(prefix, 0) == 0; });
}

// A display named for the service's desktop (set, and not empty).
bool NamesADesktop(const std::vector<std::string>& environment) {
    const std::string prefix = "VORN_DESKTOP_DISPLAY=";
    return std::any_of(environment.begin(), environment.end(), [&prefix](const std::string& entry) {
        return entry.rfind(prefix, 0) == 0 && entry.size() > prefix.size();
    });
}

}  // namespace

// Builds the list from the test's own variables, then the rig's extras, then the rig's folders.
// RecordValue uses the same list, so the registry tool reads the registry the service writes.
std::vector<std::string> ServiceRig::Environment() const {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // Keeps the "=", so that PATH= is not taken as overridden by an extra named PATHEXT.
        const std::string name = text.substr(0, text.find('=') + 1);
        const bool overridden =
            std::any_of(extraEnvironment_.begin(), extraEnvironment_.end(),
                        [&name](const std::string& extra) { return extra.rfind(name, 0) == 0; });
        // An inherited variable gives way to an extra of the same name, which leaves one entry for
        // it.
        if (!overridden && text.rfind("runmode=", 0) != 0 && text.rfind("VORN_", 0) != 0) {
            environment.push_back(text);
        }
    }
    environment.insert(environment.end(), extraEnvironment_.begin(), extraEnvironment_.end());
    // An empty VORN_DESKTOP_DISPLAY names no desktop and adds no account, and an account the test
    // chose itself is kept.
    if (NamesADesktop(extraEnvironment_) && !HasEntry(extraEnvironment_, "VORN_SESSION_UID=")) {
        // The desktop is this program's account's, as scripts/run names it: the service runs its
        // helpers for the desktop's user (the hot keys' helper, say).
        environment.push_back("VORN_SESSION_UID=" + std::to_string(getuid()));
    }
    environment.push_back("VORN_REGISTRY_DIR=" + folder_ + "/registry");
    environment.push_back("VORN_NAMED_EVENTS_DIR=" + folder_ + "/events");
    environment.push_back("PROGRAMDATA=" + folder_ + "/data");
    environment.push_back("APPDATA=" + folder_ + "/data");
    return environment;
}

pid_t ServiceRig::Launch() const {
    // Held in a local, because envp points into these strings until posix_spawn has returned.
    std::vector<std::string> environment = Environment();
    std::vector<char*> envp;
    for (const auto& entry : environment) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);
    const char* program = program_.empty() ? VELLIX_SERVICE_PROGRAM : program_.c_str();
    char* argv[] = {const_cast<char*>(program), nullptr};
    pid_t pid = -1;
    // As the service manager starts it: with none of the test's own descriptors (its rigs'
    // connections), so that those the service holds are its own.
    Vorn::SpawnFileActions actions;
    if (posix_spawn(&pid, program, actions.Get(), nullptr, argv, envp.data()) != 0) {
        return -1;
    }
    return pid;
}

std::optional<std::string> ServiceRig::RecordValue(const std::string& name) const {
    return Capture({VORN_REG_TOOL, "get", "HKLM\\Software\\Vorn\\Rpc\\VellixService", name},
                   Environment());
}

bool ServiceRig::Start() {
    WriteSettings();
    pid_ = Launch();
    if (pid_ < 0) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        // Either value is empty while the record is not there yet, since the tool then ends with a
        // failure.
        const auto pid = RecordValue("pid");
        const auto port = RecordValue("port");
        // A record left in this registry by an earlier run names another pid and is not accepted,
        // so its old port is not used.
        if (pid && port && std::to_string(pid_) == *pid) {
            port_ = static_cast<std::uint16_t>(std::stoul(*port));
            return true;
        }
        int status = 0;
        // The service ended before it was found. This waitpid has reaped it, so pid_ is cleared to
        // keep Stop from signalling a pid that may be reused.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // On a timeout pid_ stays set, so that Stop still ends the process.
    return false;
}

bool ServiceRig::StartAtPort(std::uint16_t port) {
    AddSetting("httpserver", "h1.port", std::to_string(port));
    WriteSettings();
    pid_ = Launch();
    port_ = pid_ < 0 ? 0 : port;
    return pid_ >= 0;
}

int ServiceRig::Stop() {
    // Makes a repeated call harmless: a test can check the status of its own Stop, and the later
    // ones from TearDown and the destructor return -1 at once.
    if (pid_ < 0) {
        return -1;
    }
    kill(pid_, SIGTERM);
    const int status = WaitForExit(pid_, kStopLimit);
    pid_ = -1;
    return status;
}

int ServiceRig::RunToItsEnd() {
    WriteSettings();
    // The pid stays local, so Pid and Stop do not take this run for the rig's service.
    const pid_t pid = Launch();
    return pid < 0 ? -1 : WaitForExit(pid, kStartLimit);
}

int ServiceRig::RunByHand(const std::vector<std::string>& arguments, std::string& errors) const {
    WriteSettings();
    std::vector<std::string> command{program_.empty() ? VELLIX_SERVICE_PROGRAM : program_};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // Goes through RunCapturing instead of Launch, because standard error is wanted; standard
    // output is discarded.
    const Ran ran = RunCapturing(command, Environment(), STDERR_FILENO, kStartLimit);
    errors = ran.text;
    return ran.status;
}

// Leaves the settings file as the first instance found it, and shares its registry, event and data
// folders. The first instance's pid_ and port_ stay untouched.
int ServiceRig::RunSecondInstance() {
    const pid_t second = Launch();
    return second < 0 ? -1 : WaitForExit(second, kStopLimit);
}

}  // namespace testing
}  // namespace vellix
