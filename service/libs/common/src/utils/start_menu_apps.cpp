/*
 * Builds a table from application names to what they start, and launches entries from it by name.
 * Launchers are read from the user's application folders with the user's rights, then flattened
 * into a list of names where the first holder of a name keeps it. The built-in names are added to
 * the table before the scanned ones and so win over them. Launching sends a key chord for the
 * start menu's own name, and otherwise goes through the launcher file or the general open call.
 */
#include "libs/common/utils/start_menu_apps.h"

#include <filesystem>
#include <set>
#include <sstream>

#include "libs/common/utils/default_applications.h"
#include "libs/common/utils/desktop_applications.h"
#include "libs/common/utils/key_input.h"
#include "libs/common/utils/launcher_start.h"
#include "libs/common/utils/session.h"
#include "libs/common/utils/shell_execute.h"
#include "vorn/application/log_hook.h"
#include "vorn/process/user_rights.h"

namespace libs::common::utils {

namespace fs = std::filesystem;

namespace {

constexpr uint16_t kControlKey = 0x11;
constexpr uint16_t kEscapeKey = 0x1B;

void AddOnce(AppList& apps, std::set<std::string>& names, const std::string& name,
             const AppEntry& entry) {
    // The insert reports false for a name already seen, so the earlier entry stays and the order
    // of the calls decides.
    if (!name.empty() && names.insert(name).second) {
        apps.emplace_back(name, entry);
    }
}

// The names of one folder's launchers, shown in menus, in the order given.
void AddNames(const std::vector<Launcher>& launchers, AppList& apps, std::set<std::string>& names) {
    for (const Launcher& launcher : launchers) {
        if (launcher.entry.noDisplay) {
            continue;
        }
        const AppEntry app = EntryOf(launcher);
        for (const std::string& name : launcher.entry.names) {
            AddOnce(apps, names, name, app);
        }
        // The file's stem is a name as well: "/usr/share/applications/foo.desktop" is also found
        // as "foo", unless that name is already taken.
        AddOnce(apps, names, fs::path(launcher.path).stem().string(), app);
    }
}

// One set of names spans all the folders, so an earlier folder's name hides the same name in a
// later one.
AppList NamesOf(const std::vector<std::vector<Launcher>>& folders) {
    AppList apps;
    std::set<std::string> names;
    for (const auto& launchers : folders) {
        AddNames(launchers, apps, names);
    }
    return apps;
}

}  // namespace

AppList ScanShortcuts(const std::string& folder) {
    return NamesOf({ReadLaunchers(folder)});
}

std::vector<std::string> ApplicationFolders(const Vorn::Processes::SessionUser& user) {
    std::vector<std::string> folders;
    const std::string dataHome =
        Vorn::Processes::EnvironmentValue(user, "XDG_DATA_HOME", user.home + "/.local/share");
    // The user's own folder goes first, which gives its launchers precedence over the system's
    // when names are collected. With neither variable set and the home "/home/ann", the list is
    // "/home/ann/.local/share/applications", "/usr/local/share/applications",
    // "/usr/share/applications".
    folders.push_back(dataHome + "/applications");
    std::istringstream dataDirs(
        Vorn::Processes::EnvironmentValue(user, "XDG_DATA_DIRS", "/usr/local/share:/usr/share"));
    for (std::string folder; std::getline(dataDirs, folder, ':');) {
        // Empty and relative entries are skipped, as a relative one would depend on this process's
        // working folder.
        if (!folder.empty() && folder.front() == '/') {
            folders.push_back(folder + "/applications");
        }
    }
    return folders;
}

StartMenuScan ScanCommonStartMenu(const Vorn::Processes::SessionUser& user) {
    StartMenuScan scan;
    const std::vector<std::string> folders = ApplicationFolders(user);
    Vorn::Processes::RunWithUserRights(user, [&] {
        for (const std::string& folder : folders) {
            scan.folders.push_back(ReadLaunchers(folder));
        }
    });
    scan.apps = NamesOf(scan.folders);
    return scan;
}

StartMenuApps::StartMenuApps() {
    const auto user = CurrentSessionUser();
    if (!user) {
        // With nobody logged on there are no user folders to scan, so the table holds just the
        // built-in names.
        Add(GetBuiltinApps());
        return;
    }
    // One scan of the folders serves the built-in names and the scanned ones.
    const StartMenuScan scan = ScanCommonStartMenu(*user);
    Add(GetBuiltinApps(*user, InstalledApplications(scan.folders),
                       ReadMimeAppsLists(*user, ApplicationFolders(*user))));
    Add(scan.apps);
}

StartMenuApps::StartMenuApps(const AppList& builtins, const AppList& scanned) {
    Add(builtins);
    Add(scanned);
}

void StartMenuApps::Add(const AppList& apps) {
    for (const auto& app : apps) {
        apps_.emplace(app.first, app.second);  // keeps the entry already there
    }
}

bool StartMenuApps::Contains(const std::string& name) const {
    // The start menu's name counts as present without a table entry; Launch handles it before it
    // calls Find.
    return name == kStartMenuName || apps_.count(name) > 0;
}

std::optional<AppEntry> StartMenuApps::Find(const std::string& name) const {
    const auto found = apps_.find(name);
    if (found == apps_.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool StartMenuApps::Launch(const std::string& name) const {
    if (name == kStartMenuName) {
        return PressKeyChord({kControlKey, kEscapeKey});
    }
    const auto app = Find(name);
    if (!app) {
        return false;
    }
    if (IsLauncherFile(app->path)) {
        const auto user = CurrentSessionUser();
        if (!user) {
            VORN_HOOK_LOG("libs::common::utils::StartMenuApps::Launch", 2)
                << "nobody is logged on; " << name << " is not started";
            return false;
        }
        auto* launcher = SessionLauncher();
        // StartLauncher gives 0 for a launcher it refuses, which becomes false here, as does a
        // session launcher that could not be made.
        return launcher != nullptr && StartLauncher(*launcher, *user, app->path) != 0;
    }
    // The target takes precedence; the path is opened only when the target is empty.
    return ShellExecuteOpen(app->target.empty() ? app->path : app->target, app->arguments);
}

}  // namespace libs::common::utils
