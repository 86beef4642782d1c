/*
 * Replaces the open call inside SQLite's "unix" file layer with one that adds O_NONBLOCK, closes
 * and refuses a FIFO, and otherwise hands back a descriptor with the blocking mode SQLite asked
 * for. The call it replaces is kept in systemOpen, through which the new one does its work.
 */
#include "sqlite_open_guard.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace Vorn::Registry {
namespace {

using OpenCall = int (*)(const char* path, int flags, int mode);

OpenCall systemOpen = nullptr;

// SQLite's open: non-blocking, so that a FIFO answers at once, and then refused; what is opened
// otherwise behaves as SQLite asked.
int OpenWithoutWaiting(const char* path, int flags, int mode) {
    const int fd = systemOpen(path, flags | O_NONBLOCK, mode);
    if (fd < 0) {
        return fd;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || S_ISFIFO(info.st_mode)) {
        close(fd);
        errno = ENXIO;
        return -1;
    }
    if ((flags & O_NONBLOCK) == 0) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    return fd;
}

}  // namespace

void GuardSqliteOpens() {
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_vfs* files = sqlite3_vfs_find("unix");
        if (files == nullptr || files->iVersion < 3 || files->xGetSystemCall == nullptr) {
            return;
        }
        // Stored before the replacement goes in, since OpenWithoutWaiting calls through it. A
        // layer that names no "open" call is left as it is.
        systemOpen = reinterpret_cast<OpenCall>(files->xGetSystemCall(files, "open"));
        if (systemOpen != nullptr) {
            files->xSetSystemCall(files, "open",
                                  reinterpret_cast<sqlite3_syscall_ptr>(&OpenWithoutWaiting));
        }
    });
}

}  // namespace Vorn::Registry
