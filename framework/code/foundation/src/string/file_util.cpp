#include "vorn/string/file_util.h"

#include <filesystem>
#include <system_error>

namespace Vorn {

bool EnsureDirectory(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    // Linux file names are bytes, so the UTF-8 text is the path as it stands.
    const std::filesystem::path target(path);
    std::error_code error;
    if (std::filesystem::exists(target, error)) {
        return true;
    }
    std::filesystem::create_directories(target, error);
    // create_directories reports false for a path with a trailing separator even when it created
    // the folders, so ask the file system what is there now.
    return !error && std::filesystem::is_directory(target, error);
}

}  // namespace Vorn
