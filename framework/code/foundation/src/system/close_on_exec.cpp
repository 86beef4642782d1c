#include "vorn/system/close_on_exec.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

namespace Vorn {

namespace {

using Identity = NewDescriptorsCloseOnExec::Identity;

// The open descriptors with what each one is, in ascending order (the listing's own left out).
// What it is tells a descriptor that another thread closed meanwhile from a new one that got its
// number.
std::vector<Identity> OpenDescriptors() {
    std::vector<Identity> open;
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) {
        return open;
    }
    while (const dirent* entry = readdir(folder)) {
        const int fd = std::atoi(entry->d_name);
        struct stat status {};
        if (entry->d_name[0] != '.' && fd != dirfd(folder) && fstat(fd, &status) == 0) {
            open.emplace_back(fd, status.st_dev, status.st_ino);
        }
    }
    closedir(folder);
    std::sort(open.begin(), open.end());
    return open;
}

}  // namespace

NewDescriptorsCloseOnExec::NewDescriptorsCloseOnExec() : before_(OpenDescriptors()) {}

NewDescriptorsCloseOnExec::~NewDescriptorsCloseOnExec() {
    for (const Identity& descriptor : OpenDescriptors()) {
        if (!std::binary_search(before_.begin(), before_.end(), descriptor)) {
            const int fd = std::get<0>(descriptor);
            const int flags = fcntl(fd, F_GETFD);
            if (flags >= 0 && (flags & FD_CLOEXEC) == 0) {
                fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
            }
        }
    }
}

}  // namespace Vorn
