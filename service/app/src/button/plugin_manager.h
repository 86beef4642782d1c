#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "button/plugin_info.h"

namespace libs {
namespace button {
namespace plugin_manager {

// The plug-in programs that ship in plugins/tools inside the program's folder, found once by Scan
// and kept by name.
class PluginManager {
public:
    // The program's folder comes from application.dir of the application's configuration.
    PluginManager();
    // For tests: where the program's folder is.
    explicit PluginManager(std::function<std::string()> programFolder);

    // Walks plugins/tools (sub-folders too, folder links not followed) and keeps each executable
    // program under its name, the first one met winning. True when the table holds a plug-in
    // afterwards; false when the folder does not exist or holds none. A folder that cannot be read
    // is logged and left out; the rest of the walk goes on.
    bool Scan();

    std::map<std::string, PluginInfo> GetPlugins() const;

    // True when the path names an executable by its name: its extension (from the last dot of the
    // file name, a leading dot not counting) is the platform's executable suffix, letter case
    // ignored. On Linux that suffix is empty, so a name without an extension.
    static bool IsExeFile(const std::filesystem::path& path);

private:
    void Walk(const std::filesystem::path& folder);
    void Consider(const std::filesystem::directory_entry& entry);

    std::function<std::string()> programFolder_;
    std::map<std::string, PluginInfo> plugins_;
};

}  // namespace plugin_manager
}  // namespace button
}  // namespace libs
