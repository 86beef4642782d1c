#pragma once

#include <filesystem>
#include <string>

namespace libs {
namespace button {

// One plug-in program found by the plug-in manager.
struct PluginInfo {
    std::string Name;            // the file name without its extension, "DesktopAnnotation"
    std::filesystem::path Path;  // the executable's full path
    std::string Version;         // from the executable's version record, else "0.0.0"

    // True when something exists at Path now; the table keeps plug-ins deleted after the scan.
    bool IsExists() const;
};

}  // namespace button
}  // namespace libs
