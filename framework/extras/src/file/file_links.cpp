#include "vorn/extras/file/file_links.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "vorn/system/win_handle.h"

namespace Vorn {

namespace {

std::error_code LastError() {
    return std::error_code(errno, std::system_category());
}

}  // namespace

bool CreateDirectoryLink(const std::string& linkPath, const std::string& targetPath) {
    return ::symlink(targetPath.c_str(), linkPath.c_str()) == 0;
}

bool IsReparsePoint(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

std::pair<std::error_code, std::shared_ptr<std::string>> GetFinalPath(const std::string& path) {
    // A descriptor that only names the file: opening a FIFO for reading would wait for a writer,
    // and a socket or an unreadable file could not be opened at all.
    const WinHandle file(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (file.IsInvalid()) {
        return {LastError(), nullptr};
    }
    // The descriptor's entry in /proc names the file that was opened, whatever links led to it.
    const std::string descriptorPath = "/proc/self/fd/" + std::to_string(file.Get());
    char* resolved = ::realpath(descriptorPath.c_str(), nullptr);
    if (resolved == nullptr) {
        return {LastError(), nullptr};
    }
    auto finalPath = std::make_shared<std::string>(resolved);
    std::free(resolved);
    return {std::error_code(), finalPath};
}

}  // namespace Vorn
