#include "libs/common/utils/launcher_start.h"

#include <optional>

#include "libs/common/utils/desktop_entry.h"
#include "libs/common/utils/others_can_change.h"
#include "libs/common/utils/shell_execute.h"
#include "vorn/application/log_hook.h"
#include "vorn/process/process_launcher.h"
#include "vorn/process/user_rights.h"

namespace libs::common::utils {

namespace {

// Debian's name for the user's chosen terminal emulator; every one it names takes "-e" and the
// command's words.
constexpr const char* kTerminalEmulator = "x-terminal-emulator";
constexpr const char* kLauncherSuffix = ".desktop";

LauncherStart Refused(std::string problem) {
    LauncherStart start;
    start.problem = std::move(problem);
    return start;
}

// A link's URL opens as a document does; the opener would take one that starts with '-' for an
// option of its own.
LauncherStart StartOfLink(const std::string& url) {
    if (url.front() == '-') {
        return Refused("its URL \"" + url + "\" would be taken for an option");
    }
    LauncherStart start;
    start.url = url;
    return start;
}

// An application's launcher: its programs found and checked as the user's rights show them.
LauncherStart StartOfApplication(const Vorn::Processes::SessionUser& user,
                                 const DesktopEntry& entry) {
    if (!entry.tryExec.empty() && FindProgram(user, entry.tryExec).empty()) {
        return Refused("its TryExec program \"" + entry.tryExec + "\" is not installed");
    }
    const std::string program = FindProgram(user, entry.command.front());
    if (program.empty()) {
        return Refused("its program \"" + entry.command.front() + "\" is not installed");
    }
    // What runs is the launcher's choice no less than the launcher itself.
    if (std::string refused = RefuseChangeableByOthers(user, program); !refused.empty()) {
        return Refused("its program cannot start: " + refused);
    }
    LauncherStart start;
    if (!entry.workingFolder.empty()) {
        if (entry.workingFolder.front() != '/' ||
            !Vorn::Processes::UserCanEnter(user, entry.workingFolder)) {
            return Refused("its Path \"" + entry.workingFolder +
                           "\" is no folder the user can enter");
        }
        start.workingFolder = entry.workingFolder;
    }
    if (entry.terminal) {
        const std::string terminal = FindProgram(user, kTerminalEmulator);
        if (terminal.empty()) {
            return Refused(std::string("it runs in a terminal, and the user has no ") +
                           kTerminalEmulator);
        }
        if (std::string refused = RefuseChangeableByOthers(user, terminal); !refused.empty()) {
            return Refused("its terminal cannot start: " + refused);
        }
        start.argv = {terminal, "-e"};
    }
    start.argv.push_back(program);
    start.argv.insert(start.argv.end(), entry.command.begin() + 1, entry.command.end());
    return start;
}

}  // namespace

bool IsLauncherFile(const std::string& path) {
    const std::string suffix = kLauncherSuffix;
    return path.size() > suffix.size() &&
           path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

LauncherStart StartOfLauncher(const Vorn::Processes::SessionUser& user, const std::string& path) {
    // A launcher says what runs: one that another account could change would run its choice
    // with the user's rights.
    if (std::string refused = RefuseChangeableByOthers(user, path); !refused.empty()) {
        return Refused(std::move(refused));
    }
    std::optional<DesktopEntry> entry;
    std::optional<std::string> url;
    Vorn::Processes::RunWithUserRights(user, [&] {
        entry = ReadDesktopEntry(path);
        if (!entry) {
            url = ReadLinkUrl(path);
        }
    });
    if (url) {
        return StartOfLink(*url);
    }
    if (!entry) {
        return Refused("it is neither an application's nor a link's launcher the user can read");
    }
    return StartOfApplication(user, *entry);
}

pid_t StartLauncher(Vorn::Processes::ProcessLauncher& launcher,
                    const Vorn::Processes::SessionUser& user, const std::string& path) {
    const LauncherStart start = StartOfLauncher(user, path);
    if (!start.url.empty()) {
        return launcher.OpenAs(user, start.url);
    }
    if (start.argv.empty()) {
        VORN_HOOK_LOG("libs::common::utils::StartLauncher", 2)
            << "the launcher " << path << " does not start: " << start.problem;
        return 0;
    }
    return launcher.StartAs(user, start.argv, start.workingFolder);
}

}  // namespace libs::common::utils
