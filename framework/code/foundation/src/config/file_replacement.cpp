/*
 * Saves a file by writing a temporary beside it and renaming that over the target. Up to the
 * rename, a failure removes the temporary and leaves the old contents in place.
 */
#include "config/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "config/save_temporaries.h"
#include "vorn/config/file.h"
#include "vorn/foundation/exception.h"
#include "vorn/string/file_util.h"

namespace Vorn {

namespace {

// "/etc/app.ini" gives "/etc", "/app.ini" gives "/" and "app.ini" gives ".".
std::string ParentFolder(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Writing through a link keeps the link, as rewriting the file in place would.
std::string ResolveLink(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
        return path;
    }
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

std::string TemporaryName(const std::string& path) {
    // Shared by all threads, so that two saves in one process never get the same number.
    static std::atomic<unsigned> counter{0};
    return SaveTemporaryName(path, ::getpid(), ++counter);
}

int CreateExclusive(const std::string& name) {
    int fd = -1;
    do {
        // O_EXCL makes the call fail when the name exists, instead of writing into another save's
        // file.
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// write may take fewer bytes than offered: if it takes 4 of 10, the next round offers the
// remaining 6.
bool WriteAll(int fd, const std::string& contents) {
    const char* next = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// The new file takes over the old one's permissions, writeable for the owner as a save over a
// read-only file clears that flag.
void TakeOverAttributes(int fd, const std::string& target) {
    File old;
    if (!old.SetPath(target)) {
        return;
    }
    if (old.IsReadOnly()) {
        old.ClearReadOnly();
    }
    // Owner before mode: changing the owner can clear the set-ID bits, which fchmod then restores.
    struct stat status {};
    if (::stat(target.c_str(), &status) == 0) {
        // Only succeeds where the caller may give files away (as root); otherwise the saver owns
        // it.
        (void)::fchown(fd, status.st_uid, status.st_gid);
    }
    (void)::fchmod(fd, old.Permissions() | S_IWUSR);
}

}  // namespace

void ReplaceFileContents(const std::string& path, const std::string& contents) {
    const std::string target = ResolveLink(path);
    const std::string temporary = TemporaryName(target);
    int fd = CreateExclusive(temporary);
    // ENOENT points to a missing folder, the one failure worth a second try.
    if (fd < 0 && errno == ENOENT) {
        EnsureDirectory(ParentFolder(target));
        fd = CreateExclusive(temporary);
    }
    if (fd < 0) {
        VORN_THROW(OpenFileException, path);
    }
    TakeOverAttributes(fd, target);
    // Flushed before the rename, or a crash could leave the new name on data that never reached
    // the disk. The close is a separate statement so that it also runs after a failed write.
    const bool written = WriteAll(fd, contents) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        VORN_THROW(OpenFileException, path);
    }
    RemoveStaleSaveTemporaries(target);
}

}  // namespace Vorn
