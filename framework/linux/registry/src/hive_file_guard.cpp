#include "hive_file_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "hive_image.h"
#include "hive_journal.h"
#include "vorn/logger/logger.h"
#include "vorn/registry/registry_error.h"

namespace Vorn::Registry {
namespace {

bool Trusted(const HiveFile& file, uid_t owner) {
    return std::find(file.trustedOwners.begin(), file.trustedOwners.end(), owner) !=
           file.trustedOwners.end();
}

std::string ParentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

[[noreturn]] void ThrowSystem(ErrorKind kind, const std::string& what, const std::string& path,
                              int error) {
    throw RegistryError(kind, what + ": " + path + " (" + std::strerror(error) + ")");
}

// Creates the folder and its missing parents. Folders made for another account are handed to it,
// and the shared folder of all users' hives (VORN_REGISTRY_DIR/users) is sticky like /tmp.
void EnsureFolder(const std::string& folder, const HiveFile& file) {
    struct stat info {};
    if (stat(folder.c_str(), &info) == 0) {
        return;
    }
    const std::string parent = ParentOf(folder);
    if (parent != folder) {
        EnsureFolder(parent, file);
    }
    const bool sharedUsersFolder =
        !RegistryFolderOverride().empty() && folder == RegistryFolderOverride() + "/users";
    const mode_t mode = sharedUsersFolder ? 01777 : (file.privateToOwner ? 0700 : 0755);
    if (mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) {
        ThrowSystem(errno == EACCES || errno == EPERM ? ErrorKind::AccessDenied : ErrorKind::Failed,
                    "cannot create the registry folder", folder, errno);
    }
    chmod(folder.c_str(), mode);  // mkdir's mode is narrowed by the umask
    if (!sharedUsersFolder && geteuid() == 0 && file.owner != 0) {
        if (chown(folder.c_str(), file.owner, static_cast<gid_t>(-1)) != 0) {
            ThrowSystem(ErrorKind::Failed, "cannot hand the registry folder over", folder, errno);
        }
    }
}

// Moves a file that an untrusted account put in the hive's place, or beside it, out of the way
// under a name of its own, so that the hive goes on without reading it, and logs where it went.
// Throws AccessDenied when this process may not move it (another account's file in a sticky
// folder that is not ours).
void SetAside(const std::string& path, uid_t planter) {
    const std::string stamp = std::to_string(time(nullptr));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string aside =
            path + ".untrusted-" + stamp + (attempt > 0 ? "-" + std::to_string(attempt) : "");
        if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            const std::string text = "registry: set aside " + path + ", made by account " +
                                     std::to_string(planter) + ", as " + aside;
            QlogHappened(__FILE__, __LINE__, __func__, 2, text.c_str());
            return;
        }
        if (errno == ENOENT) {
            return;  // gone meanwhile
        }
        if (errno != EEXIST) {
            ThrowSystem(
                ErrorKind::AccessDenied,
                "registry file made by account " + std::to_string(planter) + " cannot be set aside",
                path, errno);
        }
    }
    ThrowSystem(ErrorKind::AccessDenied, "registry file cannot be set aside", path, EEXIST);
}

// Whether the file exists. A file of an account the hive does not trust is set aside and counts
// as missing; throws AccessDenied when a trusted account's file is not a plain file that only its
// owner may write.
bool CheckPlainFileTrusted(const HiveFile& file, const std::string& path, const std::string& what) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            return false;
        }
        ThrowSystem(ErrorKind::AccessDenied, "cannot inspect the " + what, path, errno);
    }
    if (!Trusted(file, info.st_uid)) {
        SetAside(path, info.st_uid);
        return false;
    }
    if (!S_ISREG(info.st_mode) || (info.st_mode & 022) != 0) {
        throw RegistryError(ErrorKind::AccessDenied,
                            what + " could be changed by an untrusted account: " + path);
    }
    return true;
}

// Gives a new hive file the permissions and the owner its hive needs; non-zero on failure.
int HandOver(int fd, const HiveFile& file) {
    int result = fchmod(fd, file.privateToOwner ? 0600 : 0644);
    if (result == 0 && geteuid() == 0 && file.owner != 0) {
        result = fchown(fd, file.owner, static_cast<gid_t>(-1));
    }
    return result;
}

bool WriteWhole(int fd, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    return true;
}

// Names an unnamed file: directly where the process may, else through its /proc link.
bool LinkUnnamed(int fd, const std::string& path) {
    if (linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Makes the hive complete in an unnamed file of its folder, syncs it and only then gives it its
// name, so that the name never shows a hive half made: a process killed on the way, or a machine
// that goes down, leaves no hive or a whole one. True when the hive exists afterwards, made here
// or by another process first; false when this way is not open here (a file system without
// unnamed files, say), and the caller makes the hive in place instead.
bool LinkWholeHive(const HiveFile& file, const std::string& folder) {
    const std::string image = NewHiveImage();
    if (image.empty()) {
        return false;
    }
    const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    bool made = HandOver(fd, file) == 0 && WriteWhole(fd, image) && fdatasync(fd) == 0 &&
                LinkUnnamed(fd, file.path);
    const bool takenMeanwhile = !made && errno == EEXIST;
    close(fd);
    return made || takenMeanwhile;
}

}  // namespace

void CreateHiveFile(const HiveFile& file) {
    EnsureFolder(ParentOf(file.path), file);
    if (LinkWholeHive(file, ParentOf(file.path))) {
        return;
    }
    const mode_t mode = file.privateToOwner ? 0600 : 0644;
    const int fd =
        open(file.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        if (errno == EEXIST) {
            return;  // another process made it first
        }
        ThrowSystem(errno == EACCES || errno == EPERM ? ErrorKind::AccessDenied : ErrorKind::Failed,
                    "cannot create the registry hive", file.path, errno);
    }
    const int result = HandOver(fd, file);
    const int error = errno;
    close(fd);
    if (result != 0) {
        unlink(file.path.c_str());
        ThrowSystem(ErrorKind::Failed, "cannot prepare the registry hive", file.path, error);
    }
}

bool CheckHiveFileTrusted(const HiveFile& file) {
    if (file.path.empty()) {
        throw RegistryError(ErrorKind::NotFound, "the account has no folder for its registry hive");
    }
    const std::string folder = ParentOf(file.path);
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) {
        return false;
    }
    const bool folderSafe = (info.st_mode & 022) == 0 || (info.st_mode & S_ISVTX) != 0;
    if (!S_ISDIR(info.st_mode) || !Trusted(file, info.st_uid) || !folderSafe) {
        throw RegistryError(ErrorKind::AccessDenied,
                            "registry folder could be changed by an untrusted account: " + folder);
    }
    const bool exists = CheckPlainFileTrusted(file, file.path, "registry hive");
    // What the log or journal beside the hive holds is read as part of it; one planted before
    // the hive is made would be read as part of the new hive.
    for (const char* suffix : kHiveLogSuffixes) {
        CheckPlainFileTrusted(file, file.path + suffix, "registry hive's log");
    }
    return exists;
}

}  // namespace Vorn::Registry
