#include "vorn/string/file_util.h"

#include <sys/stat.h>

#include <cerrno>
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

bool EnsurePrivateDirectory(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    std::filesystem::path target(path);
    if (!target.has_filename()) {
        target = target.parent_path();  // "a/b/" names the folder b
    }
    std::error_code error;
    if (std::filesystem::exists(target, error)) {
        return true;
    }
    const std::filesystem::path parent = target.parent_path();
    if (!parent.empty() && !EnsureDirectory(parent.string())) {
        return false;
    }
    // mkdir's mode can only be narrowed by the umask, so the folder is never open to others.
    if (::mkdir(target.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    return std::filesystem::is_directory(target, error);
}

}  // namespace Vorn
