#include "libs/common/utils/session_folders.h"

#include <sstream>

#include "vorn/process/user_rights.h"

namespace libs::common::utils {

namespace {

// The file names a handful of folders.
constexpr std::size_t kLargestDirsFile = 64 * 1024;

// The value of the key's line ('KEY="$HOME/Desktop"'), with $HOME replaced; empty when the key is
// missing or its value is neither below $HOME nor absolute.
std::string UserDir(std::istream& lines, const std::string& key, const std::string& home) {
    const std::string prefix = key + "=\"";
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, prefix.size(), prefix) != 0 || line.size() < prefix.size() + 1 ||
            line.back() != '"') {
            continue;
        }
        const std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        if (value.compare(0, 6, "$HOME/") == 0) {
            return home + value.substr(5);
        }
        if (!value.empty() && value.front() == '/') {
            return value;
        }
    }
    return {};
}

}  // namespace

std::string DesktopFolder(const Vorn::Processes::SessionUser& user) {
    const std::string config =
        Vorn::Processes::EnvironmentValue(user, "XDG_CONFIG_HOME", user.home + "/.config");
    std::string text;
    Vorn::Processes::ReadUserFile(user, config + "/user-dirs.dirs", kLargestDirsFile, text);
    std::istringstream lines(text);
    const std::string desktop = UserDir(lines, "XDG_DESKTOP_DIR", user.home);
    return desktop.empty() ? user.home + "/Desktop" : desktop;
}

}  // namespace libs::common::utils
