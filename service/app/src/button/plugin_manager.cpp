/*
 * Builds a table of plug-in programs by walking plugins/tools under the program's folder. Scan
 * finds the folder, Walk descends through it, and Consider tests each entry that is not a folder
 * and records its name, path and version. Errors are taken as codes and not as exceptions, so one
 * unreadable folder does not end the whole scan.
 */
#include "button/plugin_manager.h"

#include <unistd.h>

#include "button/button_log.h"
#include "button/program_folder.h"
#include "vorn/application/global_application.h"
#include "vorn/config/layered_configuration.h"
#include "vorn/string/string_util.h"
#include "vorn/system/file_version.h"
#include "vorn/system/process.h"

namespace fs = std::filesystem;

namespace libs {
namespace button {
namespace plugin_manager {

namespace {

std::string VersionOf(const fs::path& path) {
    Vorn::FileVersion version;
    if (!version.Load(path.string())) {
        return "0.0.0";
    }
    return version.GetFileVersion().ToString();
}

}  // namespace

PluginManager::PluginManager() : PluginManager(libs::button::ProgramFolderFromApplication) {}

PluginManager::PluginManager(std::function<std::string()> programFolder)
    : programFolder_(std::move(programFolder)) {}

// The table is not cleared first: a second Scan adds new names, keeps the old entries as they are,
// and returns true if any remain from before.
bool PluginManager::Scan() {
    const std::string programFolder = programFolder_ ? programFolder_() : std::string();
    if (programFolder.empty()) {
        BUTTON_LOG(3) << "the program's folder is not known; no plug-ins";
        return false;
    }
    const fs::path folder = fs::path(programFolder) / "plugins" / "tools";
    std::error_code error;
    if (!fs::exists(folder, error)) {
        return false;
    }
    Walk(folder);
    return !plugins_.empty();
}

// Returns a copy, so a later Scan does not change what the caller holds.
std::map<std::string, PluginInfo> PluginManager::GetPlugins() const {
    return plugins_;
}

// On Linux "DesktopAnnotation" passes because its extension is empty, while "helper.so" has the
// extension ".so" and fails.
bool PluginManager::IsExeFile(const fs::path& path) {
    return Vorn::CompareIgnoreCase(path.extension().string(), Vorn::kExecutableSuffix) == 0;
}

// Depth first, in the folder's own order, as a recursive directory walk goes.
void PluginManager::Walk(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        BUTTON_LOG(2) << "plug-in folder " << folder << " cannot be read: " << error.message();
        return;
    }
    for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
        if (error) {
            BUTTON_LOG(2) << "plug-in folder " << folder << " cannot be read: " << error.message();
            return;
        }
        const fs::directory_entry& entry = *entries;
        std::error_code kindError;
        // is_directory follows links, so a link to a folder takes neither branch. This keeps the
        // walk from going round in circles through a link to a parent folder.
        if (entry.is_directory(kindError) && !entry.is_symlink(kindError)) {
            Walk(entry.path());
        } else if (!entry.is_directory(kindError)) {
            Consider(entry);
        }
    }
}

void PluginManager::Consider(const fs::directory_entry& entry) {
    std::error_code error;
    // A program: a regular file (or a link to one) that may be executed, named as one.
    if (!entry.is_regular_file(error) || !IsExeFile(entry.path()) ||
        access(entry.path().c_str(), X_OK) != 0) {
        return;
    }
    PluginInfo info;
    info.Name = entry.path().stem().string();
    info.Path = entry.path();
    info.Version = VersionOf(entry.path());
    plugins_.emplace(info.Name, std::move(info));  // the first one met keeps the name
}

}  // namespace plugin_manager
}  // namespace button
}  // namespace libs
