#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vorn/process/session_user.h"

namespace libs::common::utils {

// One application that can be launched by name.
struct AppEntry {
    std::string path;                    // the launcher file it came from; empty for built-ins
    std::string target;                  // the program, or what is opened
    std::vector<std::string> arguments;  // the program's arguments
};

using AppList = std::vector<std::pair<std::string, AppEntry>>;

// The name that always counts as present and opens the desktop's application menu.
constexpr const char* kStartMenuName = "开始菜单";

// The built-in names, in this order: "calc.exe", "mspaint.exe", "notepad.exe", "记事本" (the
// note pad), "taskmgr.exe" (programs of these names on the user's PATH, without the ".exe" that
// the names carry) and "浏览器" (the web search host, opened in the browser).
AppList GetBuiltinApps();

// The applications of the launcher (.desktop) files in the folder and all its subfolders, in the
// order the walk meets them, under each name the file is shown by and under its file name
// without ".desktop" (exactly this extension). Files that are not launchable applications are
// left out. A name met again is skipped. A folder that cannot be read ends its part of the walk
// (logged); nothing is thrown.
AppList ScanShortcuts(const std::string& folder);

// The application folders of the user (XDG_DATA_HOME, else ~/.local/share, then each of
// XDG_DATA_DIRS, else /usr/local/share and /usr/share; "applications" inside each), in the
// order they are searched.
std::vector<std::string> ApplicationFolders(const Vorn::Processes::SessionUser& user);

// The applications of every application folder of the session's user, the folders taken in
// order; empty when nobody is logged on.
AppList ScanCommonStartMenu();

// The applications that can be launched by name: the built-ins first, then those of the
// application folders; a name already present is never replaced.
class StartMenuApps {
public:
    // Reads the session user's application folders now.
    StartMenuApps();
    // The built-ins, then `scanned` (tests).
    explicit StartMenuApps(const AppList& scanned);

    bool Contains(const std::string& name) const;
    // The entry of a name in the table (not kStartMenuName).
    std::optional<AppEntry> Find(const std::string& name) const;
    // kStartMenuName: the chord Ctrl+Esc. A name in the table: its program started, or its target
    // opened, as the session's user. Any other name: false.
    bool Launch(const std::string& name) const;

private:
    void Add(const AppList& apps);

    std::map<std::string, AppEntry> apps_;
};

}  // namespace libs::common::utils
