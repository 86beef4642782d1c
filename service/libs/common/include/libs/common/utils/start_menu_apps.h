#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "libs/common/utils/builtin_apps.h"
#include "libs/common/utils/desktop_applications.h"
#include "vorn/process/session_user.h"

namespace libs::common::utils {

// The name that always counts as present and opens the desktop's application menu.
constexpr const char* kStartMenuName = "开始菜单";

// The applications of the launcher (.desktop) files in the folder and all its subfolders, in the
// order the walk meets them, under each name the file is shown by and under its file name
// without ".desktop" (exactly this extension). Files that are not launchable applications or are
// left out of menus (NoDisplay) are left out. A name met again is skipped. A folder that cannot
// be read ends its part of the walk (logged); nothing is thrown.
AppList ScanShortcuts(const std::string& folder);

// The application folders of the user (XDG_DATA_HOME, else ~/.local/share, then each of
// XDG_DATA_DIRS, else /usr/local/share and /usr/share; "applications" inside each), in the
// order they are searched.
std::vector<std::string> ApplicationFolders(const Vorn::Processes::SessionUser& user);

// What the scan of a user's application folders found: each folder's launchers, in the order the
// folders are searched, and the applications they name (as ScanShortcuts names them, the folders
// taken in order).
struct StartMenuScan {
    std::vector<std::vector<Launcher>> folders;
    AppList apps;
};

// The applications of every application folder of `user`, read with the user's rights: a
// launcher the user may not read (a link to another account's file included) is left out. Each
// folder's walk is bounded as ReadLaunchers bounds it.
StartMenuScan ScanCommonStartMenu(const Vorn::Processes::SessionUser& user);

// The applications that can be launched by name: the built-ins first, then those of the
// application folders; a name already present is never replaced.
class StartMenuApps {
public:
    // Fills itself now from the built-ins and ScanCommonStartMenu of the session's user (the
    // built-ins alone when nobody is logged on).
    StartMenuApps();
    // `builtins`, then `scanned` (tests).
    StartMenuApps(const AppList& builtins, const AppList& scanned);

    bool Contains(const std::string& name) const;
    // The entry of a name in the table (not kStartMenuName).
    std::optional<AppEntry> Find(const std::string& name) const;
    // kStartMenuName: the chord Ctrl+Esc. A name of a launcher: its application started as the
    // application key starts one (StartLauncher: TryExec, Exec, Path, Terminal). Any other name
    // in the table: its target opened. Both as the session's user. Any other name: false.
    bool Launch(const std::string& name) const;

private:
    void Add(const AppList& apps);

    std::map<std::string, AppEntry> apps_;
};

}  // namespace libs::common::utils
