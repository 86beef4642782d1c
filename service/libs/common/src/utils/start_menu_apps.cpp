#include "libs/common/utils/start_menu_apps.h"

#include <filesystem>
#include <set>
#include <sstream>

#include "libs/common/utils/desktop_entry.h"
#include "libs/common/utils/key_input.h"
#include "libs/common/utils/session.h"
#include "libs/common/utils/shell_execute.h"
#include "libs/common/utils/web_search.h"
#include "vorn/application/log_hook.h"

namespace libs::common::utils {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogName = "libs::common::utils::StartMenuApps";
constexpr uint16_t kControlKey = 0x11;
constexpr uint16_t kEscapeKey = 0x1B;

void AddOnce(AppList& apps, std::set<std::string>& names, const std::string& name,
             const AppEntry& entry) {
    if (!name.empty() && names.insert(name).second) {
        apps.emplace_back(name, entry);
    }
}

void AddLauncherFile(const fs::path& file, AppList& apps, std::set<std::string>& names) {
    const auto entry = ReadDesktopEntry(file.string());
    if (!entry) {
        return;
    }
    AppEntry app;
    app.path = file.string();
    app.target = entry->command.front();
    app.arguments.assign(entry->command.begin() + 1, entry->command.end());
    for (const std::string& name : entry->names) {
        AddOnce(apps, names, name, app);
    }
    AddOnce(apps, names, file.stem().string(), app);
}

}  // namespace

AppList GetBuiltinApps() {
    // The names are what users say; the programs are this platform's ones of those names.
    static const AppList builtins = [] {
        AppList apps = {{"calc.exe", {"", "calc", {}}},       {"mspaint.exe", {"", "mspaint", {}}},
                        {"notepad.exe", {"", "notepad", {}}}, {"记事本", {"", "notepad", {}}},
                        {"taskmgr.exe", {"", "taskmgr", {}}}, {"浏览器", {"", "", {}}}};
        return apps;
    }();
    AppList apps = builtins;
    apps.back().second.target = "https://" + WebSearchHost();  // the host may be configured
    return apps;
}

AppList ScanShortcuts(const std::string& folder) {
    AppList apps;
    std::set<std::string> names;
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied,
                                          error);
    for (const fs::recursive_directory_iterator end; !error && walk != end; walk.increment(error)) {
        std::error_code typeError;
        if (walk->path().extension() == ".desktop" && walk->is_regular_file(typeError)) {
            AddLauncherFile(walk->path(), apps, names);
        }
    }
    if (error && error != std::errc::no_such_file_or_directory) {
        VORN_HOOK_LOG(kLogName, 2)
            << "the walk of \"" << folder << "\" ended early: " << error.message();
    }
    return apps;
}

std::vector<std::string> ApplicationFolders(const Vorn::Processes::SessionUser& user) {
    std::vector<std::string> folders;
    const std::string dataHome =
        Vorn::Processes::EnvironmentValue(user, "XDG_DATA_HOME", user.home + "/.local/share");
    folders.push_back(dataHome + "/applications");
    std::istringstream dataDirs(
        Vorn::Processes::EnvironmentValue(user, "XDG_DATA_DIRS", "/usr/local/share:/usr/share"));
    for (std::string folder; std::getline(dataDirs, folder, ':');) {
        if (!folder.empty() && folder.front() == '/') {
            folders.push_back(folder + "/applications");
        }
    }
    return folders;
}

AppList ScanCommonStartMenu() {
    const auto user = CurrentSessionUser();
    if (!user) {
        return {};
    }
    AppList apps;
    std::set<std::string> names;
    for (const std::string& folder : ApplicationFolders(*user)) {
        for (auto& app : ScanShortcuts(folder)) {
            AddOnce(apps, names, app.first, app.second);
        }
    }
    return apps;
}

StartMenuApps::StartMenuApps() : StartMenuApps(ScanCommonStartMenu()) {}

StartMenuApps::StartMenuApps(const AppList& scanned) {
    Add(GetBuiltinApps());
    Add(scanned);
}

void StartMenuApps::Add(const AppList& apps) {
    for (const auto& app : apps) {
        apps_.emplace(app.first, app.second);  // keeps the entry already there
    }
}

bool StartMenuApps::Contains(const std::string& name) const {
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
    return ShellExecuteOpen(app->target.empty() ? app->path : app->target, app->arguments);
}

}  // namespace libs::common::utils
