/*
 * Finds the launcher that opens a MIME type, from the user's mimeapps.list files and the installed
 * launchers. ReadMimeAppsLists gathers the files in order of precedence and ParseMimeAppsList
 * turns each into groups of launcher ids. DefaultApplication then walks the lists in that same
 * order, so the order in which they are pushed decides the result.
 */
#include "libs/common/utils/default_applications.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

#include "vorn/process/plain_file.h"
#include "vorn/process/user_rights.h"

namespace libs::common::utils {

namespace {

constexpr std::size_t kLargestList = 256 * 1024;

std::string Trim(const std::string& text) {
    // The carriage return is trimmed too, so that group headers in files with CRLF line ends still
    // compare equal.
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);) {
        // Empty parts are dropped: "KDE::GNOME" split at ':' gives "KDE" and "GNOME".
        if (!part.empty()) {
            parts.push_back(part);
        }
    }
    return parts;
}

// Called with the user's rights, which decide where a link may lead.
void ReadList(const std::string& path, bool desktopSpecific, std::vector<MimeAppsList>& lists) {
    std::string text;
    if (Vorn::Processes::ReadPlainFile(path, kLargestList, text,
                                       Vorn::Processes::FinalLink::Follow) ==
        Vorn::Processes::PlainFileRead::Read) {
        // A file that is missing or cannot be read adds no list, and the next one takes its place
        // in the order.
        lists.push_back(ParseMimeAppsList(text, desktopSpecific));
    }
}

// The files of one folder: the desktops' own first, then the common one.
void ReadFolder(const std::string& folder, const std::vector<std::string>& desktops,
                std::vector<MimeAppsList>& lists) {
    for (const std::string& desktop : desktops) {
        ReadList(folder + "/" + desktop + "-mimeapps.list", true, lists);
    }
    ReadList(folder + "/mimeapps.list", false, lists);
}

const std::vector<std::string>& IdsOf(const MimeAppsList::Associations& group,
                                      const std::string& mimeType) {
    // Static, so that a reference can be returned for a type the group does not have.
    static const std::vector<std::string> none;
    const auto found = group.find(mimeType);
    return found == group.end() ? none : found->second;
}

}  // namespace

MimeAppsList ParseMimeAppsList(const std::string& text, bool desktopSpecific) {
    MimeAppsList list;
    list.desktopSpecific = desktopSpecific;
    // Null while the lines belong to no group that is kept: before the first header and after an
    // unknown one. Otherwise it points into list.
    MimeAppsList::Associations* group = nullptr;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        line = Trim(line);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            group = line == "[Default Applications]"   ? &list.defaults
                    : desktopSpecific                  ? nullptr  // the rest is not theirs to say
                    : line == "[Added Associations]"   ? &list.added
                    : line == "[Removed Associations]" ? &list.removed
                                                       : nullptr;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (group && equals != std::string::npos) {
            // A key that comes twice in a group adds to the ids already there, and earlier ids
            // keep their preference.
            auto& ids = (*group)[Trim(line.substr(0, equals))];
            for (const std::string& id : SplitList(line.substr(equals + 1))) {
                ids.push_back(id);
            }
        }
    }
    return list;
}

std::vector<MimeAppsList> ReadMimeAppsLists(const Vorn::Processes::SessionUser& user,
                                            const std::vector<std::string>& applicationFolders) {
    std::vector<std::string> desktops;
    for (const std::string& desktop :
         Split(Vorn::Processes::EnvironmentValue(user, "XDG_CURRENT_DESKTOP"), ':')) {
        // The file names are built from lower case names: "GNOME" leads to "gnome-mimeapps.list".
        desktops.push_back(Lower(desktop));
    }
    std::vector<std::string> folders = {
        Vorn::Processes::EnvironmentValue(user, "XDG_CONFIG_HOME", user.home + "/.config")};
    for (const std::string& folder :
         Split(Vorn::Processes::EnvironmentValue(user, "XDG_CONFIG_DIRS", "/etc/xdg"), ':')) {
        folders.push_back(folder);
    }
    // The application folders come last, so the user's configuration and then the system's outrank
    // them.
    folders.insert(folders.end(), applicationFolders.begin(), applicationFolders.end());
    std::vector<MimeAppsList> lists;
    Vorn::Processes::RunWithUserRights(user, [&] {
        for (const std::string& folder : folders) {
            // A relative folder would depend on the working directory of this process, so it is
            // skipped.
            if (!folder.empty() && folder.front() == '/') {
                ReadFolder(folder, desktops, lists);
            }
        }
    });
    return lists;
}

const Launcher* DefaultApplication(const std::string& mimeType,
                                   const std::vector<MimeAppsList>& lists,
                                   const InstalledApplications& installed,
                                   const std::function<bool(const Launcher&)>& usable) {
    std::set<std::string> removed;
    // Captures removed by reference, so each call sees the removals gathered up to then. An id is
    // refused when it was removed, is not installed or is not usable.
    const auto pick = [&](const std::string& id) -> const Launcher* {
        const Launcher* launcher = removed.count(id) ? nullptr : installed.Find(id);
        return launcher && usable(*launcher) ? launcher : nullptr;
    };
    for (const MimeAppsList& list : lists) {
        for (const std::string& id : IdsOf(list.defaults, mimeType)) {
            if (const Launcher* launcher = pick(id)) {
                return launcher;
            }
        }
        const auto& gone = IdsOf(list.removed, mimeType);
        // Added only after the list's own defaults were tried, so removals bind the lists of lower
        // precedence. If the first list removes a.desktop and the second has the defaults
        // "a.desktop;b.desktop", b.desktop is picked.
        removed.insert(gone.begin(), gone.end());
    }
    // No default: the associated applications in order of preference.
    removed.clear();
    // The second pass starts without removals because the first has already gathered those of
    // every list; kept, they would also strike out additions of lists that outrank them.
    for (const MimeAppsList& list : lists) {
        for (const std::string& id : IdsOf(list.added, mimeType)) {
            if (const Launcher* launcher = pick(id)) {
                return launcher;
            }
        }
        const auto& gone = IdsOf(list.removed, mimeType);
        removed.insert(gone.begin(), gone.end());
    }
    // The last resort is a launcher that itself declares the type. By now removed holds the
    // removals of all lists, so pick refuses an id that any of them took away.
    for (const Launcher& launcher : installed.All()) {
        const auto& types = launcher.entry.mimeTypes;
        if (std::find(types.begin(), types.end(), mimeType) != types.end()) {
            if (const Launcher* found = pick(launcher.id)) {
                return found;
            }
        }
    }
    return nullptr;
}

}  // namespace libs::common::utils
