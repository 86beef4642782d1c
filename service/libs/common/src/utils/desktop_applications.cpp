/*
 * Collects the launchers below application folders and merges them into one list with unique ids.
 * ReadLaunchers walks a single folder within limits on entries and depth, and keeps what it has
 * found when the walk ends early. InstalledApplications takes the results in order of precedence,
 * earlier folders first.
 */
#include "libs/common/utils/desktop_applications.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "vorn/application/log_hook.h"

namespace libs::common::utils {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogName = "libs::common::utils::ReadLaunchers";

std::string DesktopFileId(const fs::path& folder, const fs::path& file) {
    // The path below the folder becomes the id: "kde/konsole.desktop" gives "kde-konsole.desktop".
    std::string id = file.lexically_relative(folder).generic_string();
    std::replace(id.begin(), id.end(), '/', '-');
    return id;
}

}  // namespace

std::vector<Launcher> ReadLaunchers(const std::string& folder) {
    std::vector<Launcher> launchers;
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied,
                                          error);
    std::size_t entries = 0;
    bool tooDeep = false;
    // increment(error) reports a failure through error, which ends the loop, where ++ would throw.
    for (const fs::recursive_directory_iterator end; !error && walk != end; walk.increment(error)) {
        // Counts every entry and not just launchers, so that a folder full of other files is
        // bounded as well.
        if (++entries > kMaxLauncherEntries) {
            break;
        }
        std::error_code typeError;
        // Direct entries of the folder have depth 0. A directory at the limit is listed but not
        // entered.
        if (walk.depth() >= kMaxLauncherDepth && walk->is_directory(typeError)) {
            walk.disable_recursion_pending();
            tooDeep = true;
        }
        if (walk->path().extension() != ".desktop" || !walk->is_regular_file(typeError)) {
            continue;
        }
        if (auto entry = ReadDesktopEntry(walk->path().string())) {
            launchers.push_back(
                {DesktopFileId(folder, walk->path()), walk->path().string(), std::move(*entry)});
        }
    }
    // A folder that does not exist is an ordinary case and is not logged.
    if (error && error != std::errc::no_such_file_or_directory) {
        VORN_HOOK_LOG(kLogName, 2)
            << "the walk of \"" << folder << "\" ended early: " << error.message();
    }
    if (entries > kMaxLauncherEntries || tooDeep) {
        VORN_HOOK_LOG(kLogName, 2) << "the walk of \"" << folder << "\" left out "
                                   << (tooDeep ? "folders too deep" : "entries past the limit");
    }
    return launchers;
}

InstalledApplications::InstalledApplications(const std::vector<std::vector<Launcher>>& folders) {
    std::set<std::string> ids;
    for (std::vector<Launcher> folder : folders) {
        // Directory order is unspecified; sorting by id makes the choice among several matching
        // launchers repeatable.
        std::sort(folder.begin(), folder.end(),
                  [](const Launcher& a, const Launcher& b) { return a.id < b.id; });
        for (Launcher& launcher : folder) {
            // The first folder to bring an id wins, and later launchers with the same id are
            // dropped.
            if (ids.insert(launcher.id).second) {
                launchers_.push_back(std::move(launcher));
            }
        }
    }
}

const Launcher* InstalledApplications::Find(const std::string& id) const {
    const auto found = std::find_if(launchers_.begin(), launchers_.end(),
                                    [&id](const Launcher& launcher) { return launcher.id == id; });
    // Points into launchers_, so it must not outlive this object.
    return found == launchers_.end() ? nullptr : &*found;
}

}  // namespace libs::common::utils
