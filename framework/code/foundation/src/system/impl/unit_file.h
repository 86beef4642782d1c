#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Vorn {

// What a service unit holds, as this framework writes and reads it.
struct UnitSettings {
    std::string displayName;
    std::string description;
    std::string commandLine;  // as registered, quoted as on a command line
    std::int32_t startType = 1;
    std::int32_t serviceType = 3;
    bool delayedStart = false;
    std::vector<std::string> dependencies;
    std::optional<std::int64_t> restartDelay;
};

// A service or dependency name that a unit file name can hold safely.
bool IsValidServiceName(const std::string& name);
// Text a unit file line can carry: no line breaks or other control characters.
bool IsUnitSafeText(const std::string& text);
// Splits a command line at blanks outside double quotes; \" is a literal quote.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);
// The unit file's text; the settings must have passed the checks above.
std::string RenderUnit(const UnitSettings& settings);
// Reads a unit file's text back. Units written elsewhere give what they say in systemd terms.
UnitSettings ParseUnit(const std::string& text);

}  // namespace Vorn
