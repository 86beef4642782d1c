#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "libs/common/utils/desktop_entry.h"

namespace libs::common::utils {

// One launcher (.desktop) file of an application folder with its desktop file id: its path below
// the folder with "/" turned into "-" ("kde/calc.desktop" is "kde-calc.desktop").
struct Launcher {
    std::string id;
    std::string path;
    DesktopEntry entry;
};

// How far one folder's walk goes: launchers sit in a folder or a level or two below it, and a
// walk keeps one descriptor open per level, so a folder tree planted to be deep or wide must not
// take the program's descriptors, memory or time.
constexpr int kMaxLauncherDepth = 8;                // folder levels below the walked folder
constexpr std::size_t kMaxLauncherEntries = 20000;  // entries of every kind looked at

// The application launchers of one folder and its subfolders down to kMaxLauncherDepth levels
// (files ending exactly in ".desktop"; links to folders are not followed), in the order the walk
// meets them, with the caller's rights. The walk stops after kMaxLauncherEntries entries; deeper
// folders and later entries are left out (logged). A folder that cannot be read ends its part of
// the walk (logged); nothing is thrown.
std::vector<Launcher> ReadLaunchers(const std::string& folder);

// The applications installed for a user: the launchers of the user's application folders, the
// folders taken in order of precedence. Of launchers with one id, only the first folder's counts.
class InstalledApplications {
public:
    InstalledApplications() = default;
    // The launchers of each application folder, the folder that takes precedence first.
    explicit InstalledApplications(const std::vector<std::vector<Launcher>>& folders);

    // The launcher of a desktop file id; null when none is installed.
    const Launcher* Find(const std::string& id) const;
    // Every installed launcher: folder by folder in order of precedence, in id order within one.
    const std::vector<Launcher>& All() const { return launchers_; }

private:
    std::vector<Launcher> launchers_;
};

}  // namespace libs::common::utils
