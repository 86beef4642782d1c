/*
 * Builds the list that maps well-known Windows program names to launchers installed for the user.
 * Programs are found by launcher category, the text editor by the default for text/plain, and a
 * browser entry with the web search host is added in either overload. Names without a usable
 * launcher are left out, so callers cannot count on finding them.
 */
#include "libs/common/utils/builtin_apps.h"

#include <algorithm>

#include "libs/common/utils/shell_execute.h"
#include "libs/common/utils/web_search.h"

namespace libs::common::utils {

namespace {

// A kind of program found by the categories of its launcher.
struct Kind {
    std::vector<std::string> categories;  // all of them
    std::vector<std::string> excluded;    // none of them
};

bool HasCategory(const Launcher& launcher, const std::string& category) {
    const auto& categories = launcher.entry.categories;
    return std::find(categories.begin(), categories.end(), category) != categories.end();
}

const Launcher* FindKind(const Kind& kind, const InstalledApplications& installed,
                         const std::function<bool(const Launcher&)>& usable) {
    for (const Launcher& launcher : installed.All()) {
        const auto has = [&launcher](const std::string& category) {
            return HasCategory(launcher, category);
        };
        // The first match in the order of installed.All() wins. The usable test stands last
        // because it searches for the program, which is needless for launchers of another kind.
        if (!launcher.entry.noDisplay &&
            std::all_of(kind.categories.begin(), kind.categories.end(), has) &&
            std::none_of(kind.excluded.begin(), kind.excluded.end(), has) && usable(launcher)) {
            return &launcher;
        }
    }
    return nullptr;
}

AppList::value_type Browser() {
    return {"浏览器", {"", "https://" + WebSearchHost(), {}}};  // the host may be configured
}

}  // namespace

AppEntry EntryOf(const Launcher& launcher) {
    const auto& command = launcher.entry.command;
    // Needs a command of at least one word, which ReadDesktopEntry ensures: {"edit", "--new"}
    // gives the program "edit" and the one argument "--new".
    return {launcher.path, command.front(), {command.begin() + 1, command.end()}};
}

AppList GetBuiltinApps(const Vorn::Processes::SessionUser& user,
                       const InstalledApplications& installed,
                       const std::vector<MimeAppsList>& mimeApps) {
    // A program in a terminal would start without a window where nothing shows it.
    const auto usable = [&user](const Launcher& launcher) {
        return !launcher.entry.terminal &&
               !FindProgram(user, launcher.entry.command.front()).empty();
    };
    AppList apps;
    const auto add = [&apps](const char* name, const Launcher* launcher) {
        if (launcher) {
            apps.emplace_back(name, EntryOf(*launcher));
        }
    };
    add("calc.exe", FindKind({{"Calculator"}, {}}, installed, usable));
    add("mspaint.exe", FindKind({{"RasterGraphics"}, {"Viewer"}}, installed, usable));
    // Looked up once for both names below, so they lead to the same launcher or are both absent.
    const Launcher* editor = DefaultApplication("text/plain", mimeApps, installed, usable);
    add("notepad.exe", editor);
    add("记事本", editor);
    add("taskmgr.exe", FindKind({{"System", "Monitor"}, {}}, installed, usable));
    apps.push_back(Browser());
    return apps;
}

AppList GetBuiltinApps() {
    return {Browser()};
}

}  // namespace libs::common::utils
