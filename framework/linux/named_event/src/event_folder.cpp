/*
 * Makes and checks folders by owner and mode. PrepareOwnFolder may create or chmod a folder and
 * works on one descriptor from the open onwards; IsFolderOf only looks at the path and changes
 * nothing.
 */
#include "event_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Vorn::Platform {

std::error_code PrepareOwnFolder(const std::string& folder, mode_t mode, std::string& why) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return {errno, std::system_category()};
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const std::error_code error{errno, std::system_category()};
        if (errno == ELOOP || errno == ENOTDIR) {
            why = folder + " is not a folder; remove it so that it is made afresh";
            return std::make_error_code(std::errc::operation_not_permitted);
        }
        return error;
    }
    struct stat info {};
    bool ready = ::fstat(fd, &info) == 0;
    // A foreign folder is left as it is and refused below. The mask includes the sticky bit, so
    // 0777 is still changed when 01777 is wanted.
    if (ready && info.st_uid == ::geteuid() && (info.st_mode & 07777) != mode) {
        ready = ::fchmod(fd, mode) == 0 && ::fstat(fd, &info) == 0;
    }
    // Taken before close, which may overwrite errno.
    const std::error_code error =
        ready ? std::error_code() : std::error_code{errno, std::system_category()};
    ::close(fd);
    if (error) {
        return error;
    }
    if (info.st_uid != ::geteuid()) {
        why = folder + " belongs to account " + std::to_string(info.st_uid) +
              "; remove it (as root) so that it is made afresh";
        return std::make_error_code(std::errc::operation_not_permitted);
    }
    return {};
}

bool IsFolderOf(const std::string& folder, uid_t owner, bool stickyWillDo) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != owner) {
        return false;
    }
    // Write access for group or others: 0755 & 022 is 0 and passes; 01777 & 022 is 022 and passes
    // only with stickyWillDo.
    const bool othersWrite = (info.st_mode & 022) != 0;
    return !othersWrite || (stickyWillDo && (info.st_mode & S_ISVTX) != 0);
}

}  // namespace Vorn::Platform
