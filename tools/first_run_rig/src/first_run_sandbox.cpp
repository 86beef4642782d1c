#include "first_run_rig/first_run_sandbox.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "vorn/test_support/eventually.h"
#include "vorn/test_support/text_file.h"

namespace vellix::testing {
namespace {

namespace fs = std::filesystem;

// The build step of the stand-in root: it records its arguments beside itself.
constexpr const char* kRecordingBuildStep =
    "#!/bin/sh\n"
    "echo \"$*\" >> \"$(dirname \"$0\")/build-calls\"\n";

// Variables of the test's own environment that would steer the programs past the sandbox.
constexpr const char* kForeignVariables[] = {"VORN_DESKTOP_DISPLAY",  "VORN_SESSION_UID",
                                             "VELLIX_PEN_SIM_DIR",    "VORN_DEVICE_EVENT_SOCKET",
                                             "VORN_RUN_WAIT_SECONDS", "LD_LIBRARY_PATH"};

// True for a process that has ended and waits for its parent to reap it: nothing is left to end.
bool IsZombie(const fs::path& process) {
    // The line reads "<pid> (<name>) <state> ...", and the name may itself hold spaces and
    // parentheses, so the last ") " is the one that counts: in "42 (a) b) Z 1" the letter after it
    // is Z.
    const std::string stat = Vorn::Testing::ReadText(process.string() + "/stat");
    const auto nameEnd = stat.rfind(") ");
    return nameEnd != std::string::npos && stat.compare(nameEnd + 2, 1, "Z") == 0;
}

// The running processes whose environment holds the entry, but not this one.
std::vector<pid_t> ProcessesWith(const std::string& entry) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& process : fs::directory_iterator("/proc", error)) {
        const std::string name = process.path().filename().string();
        // Processes are the all-digit names in /proc. That test must come first, because std::stoi
        // would throw on a name such as "self".
        if (name.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(name) == getpid() || IsZombie(process.path())) {
            continue;
        }
        std::istringstream entries(Vorn::Testing::ReadText(process.path().string() + "/environ"));
        // Entries in environ end with a NUL byte. The whole entry is compared, so a folder whose
        // path merely begins like this one does not match.
        for (std::string variable; std::getline(entries, variable, '\0');) {
            if (variable == entry) {
                found.push_back(std::stoi(name));
                break;
            }
        }
    }
    return found;
}

}  // namespace

FirstRunSandbox::FirstRunSandbox(BuildStep buildStep) {
    // This changes the test process itself, and the variables stay unset after the sandbox is
    // gone.
    for (const char* name : kForeignVariables) {
        unsetenv(name);
    }
    std::error_code error;
    folder_.MakeFolders("repository");
    // A copy and not a link, because the recorded build step is written over scripts/build:
    // through a link it would replace the source tree's own.
    fs::copy(VELLIX_SOURCE_DIR "/scripts", Root() + "/scripts", fs::copy_options::recursive, error);
    if (buildStep == BuildStep::Recorded) {
        folder_.Write("repository/scripts/build", kRecordingBuildStep);
    }
    folder_.Link(VELLIX_BUILD_DIR, "repository/build");
    // The rest of the tree as it is (the build step reads the animation player's lock file).
    for (const auto& entry : fs::directory_iterator(VELLIX_SOURCE_DIR, error)) {
        const std::string name = entry.path().filename().string();
        if (name != "scripts" && name != "build" && name != ".git") {
            folder_.Link(entry.path().string(), "repository/" + name);
        }
    }
    for (const char* sub : {"registry", "data", "events", "backlight"}) {
        folder_.MakeFolders(sub);
    }
    folder_.MakeFolders("runtime");
    // The build step must have its execute bit to be run as a program. The runtime folder is for
    // its owner alone, as the XDG rules ask of XDG_RUNTIME_DIR.
    if (error || chmod(Root().c_str(), 0755) != 0 ||
        chmod((Root() + "/scripts/build").c_str(), 0755) != 0 ||
        chmod(Path("runtime").c_str(), 0700) != 0) {
        problem_ = "cannot make the stand-in repository in " + Root();
        return;
    }
    serviceSettings_ = {{"[HOLV]\nHOST", "127.0.0.1:1"},
                        {"[VOICE]\nHOST", "127.0.0.1:1"},
                        {"[morrit]\nbacklightdir", Path("backlight")}};
    WriteServiceSettings();
}

FirstRunSandbox::~FirstRunSandbox() {
    EndLeftovers();
}

// The recording script joins a call's arguments with spaces, so "a b" as one argument reads the
// same as a and b as two, and an argument with a line break would show as two calls.
std::vector<std::string> FirstRunSandbox::BuildCalls() const {
    std::vector<std::string> calls;
    std::istringstream lines(Vorn::Testing::ReadText(Root() + "/scripts/build-calls"));
    for (std::string line; std::getline(lines, line);) {
        calls.push_back(line);
    }
    return calls;
}

void FirstRunSandbox::SetServiceSetting(const std::string& section, const std::string& name,
                                        const std::string& value) {
    // The same section and name give the same key, so this replaces an earlier value, a default
    // included, and the whole file is written again.
    serviceSettings_["[" + section + "]\n" + name] = value;
    WriteServiceSettings();
}

// A service of root keeps its data below PROGRAMDATA, any other below APPDATA: both are the
// sandbox's data folder.
void FirstRunSandbox::WriteServiceSettings() const {
    std::string text;
    for (const auto& [key, value] : serviceSettings_) {
        text += key + "=" + value + "\n";
    }
    folder_.Write("data/tavik/VellixService/VellixService.ini", text);
}

std::string FirstRunSandbox::ServiceRecord(const std::string& name) const {
    // Runs the build's own registry tool on the sandbox's registry folder and waits for it. An
    // exit code other than 0 and an empty output both give an empty text; of several lines the
    // first is returned.
    DesktopRig::RigProcess reader({VELLIX_BUILD_DIR "/framework/linux/registry/vorn-reg", "get",
                                   "HKLM\\Software\\Vorn\\Rpc\\VellixService", name},
                                  {"VORN_REGISTRY_DIR=" + Path("registry")},
                                  DesktopRig::RigProcess::Collect::OutputAndErrors);
    const auto lines = reader.WaitForExit() == 0 ? reader.Lines() : std::vector<std::string>{};
    return lines.empty() ? "" : lines.front();
}

std::string FirstRunSandbox::ServiceLogFolder() const {
    return Path("data/tavik/VellixService/log");
}

std::string FirstRunSandbox::ServiceLog() const {
    std::string text;
    std::error_code error;
    // The files come in the order the folder lists them, which need not be by name or time, so
    // look for a text here and not for an order between files. A missing folder gives an empty
    // text.
    for (const auto& entry : fs::directory_iterator(ServiceLogFolder(), error)) {
        text += Vorn::Testing::ReadText(entry.path().string());
    }
    return text;
}

std::vector<std::string> FirstRunSandbox::Environment() const {
    // The constructor makes no "no-bus" socket, so a program that looks for D-Bus finds none
    // instead of the machine's own.
    return {"DISPLAY=" + Display(),
            "XAUTHORITY=",
            "SUDO_USER=",
            "VORN_BUILD_DIR=" VELLIX_BUILD_DIR,
            "VORN_REGISTRY_DIR=" + Path("registry"),
            "VORN_NAMED_EVENTS_DIR=" + Path("events"),
            "APPDATA=" + Path("data"),
            "PROGRAMDATA=" + Path("data"),
            "XDG_RUNTIME_DIR=" + Path("runtime"),
            "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + Path("no-bus"),
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + Path("no-bus")};
}

std::unique_ptr<DesktopRig::RigProcess> FirstRunSandbox::Start(
    const std::vector<std::string>& argv, const std::vector<std::string>& environment,
    DesktopRig::RigProcess::Group group) {
    // After -c and its script, sh takes the next argument as $0 and the rest as $@, so the root
    // arrives as $0 and argv as the command, with spaces in either kept whole. exec puts the
    // program in the shell's place, so the process started is the program itself.
    std::vector<std::string> inRoot{"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", Root()};
    inRoot.insert(inRoot.end(), argv.begin(), argv.end());
    std::vector<std::string> variables;
    for (const std::string& variable : Environment()) {
        // The name keeps its "=", so DISPLAY does not match DISPLAY_X. If the caller passes
        // "DISPLAY=:5", the sandbox's own DISPLAY entry is left out instead of standing in the
        // list twice.
        const std::string name = variable.substr(0, variable.find('=') + 1);
        if (std::none_of(environment.begin(), environment.end(), [&name](const auto& other) {
                return other.compare(0, name.size(), name) == 0;
            })) {
            variables.push_back(variable);
        }
    }
    variables.insert(variables.end(), environment.begin(), environment.end());
    return std::make_unique<DesktopRig::RigProcess>(
        inRoot, variables, DesktopRig::RigProcess::Collect::OutputAndErrors, group);
}

// A program that Start gave another VORN_REGISTRY_DIR is not found here, nor ended by
// EndLeftovers.
std::vector<pid_t> FirstRunSandbox::Leftovers() const {
    return ProcessesWith("VORN_REGISTRY_DIR=" + Path("registry"));
}

void FirstRunSandbox::EndLeftovers() const {
    for (pid_t pid : Leftovers()) {
        kill(pid, SIGKILL);
    }
    // kill returns before the process is gone, hence the repeated check. Zombies do not count, so
    // a killed process whose parent has not reaped it yet does not hold this up.
    Vorn::Testing::Eventually([&] { return Leftovers().empty(); });
}

}  // namespace vellix::testing
