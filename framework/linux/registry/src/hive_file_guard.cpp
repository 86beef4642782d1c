#include "hive_file_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "hive_journal.h"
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

// Whether the file exists; throws AccessDenied when it is not a plain file of a trusted owner
// that only its owner may write.
bool CheckPlainFileTrusted(const HiveFile& file, const std::string& path, const std::string& what) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            return false;
        }
        ThrowSystem(ErrorKind::AccessDenied, "cannot inspect the " + what, path, errno);
    }
    if (!S_ISREG(info.st_mode) || !Trusted(file, info.st_uid) || (info.st_mode & 022) != 0) {
        throw RegistryError(ErrorKind::AccessDenied,
                            what + " could be changed by an untrusted account: " + path);
    }
    return true;
}

}  // namespace

void CreateHiveFile(const HiveFile& file) {
    EnsureFolder(ParentOf(file.path), file);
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
    int result = fchmod(fd, mode);
    if (result == 0 && geteuid() == 0 && file.owner != 0) {
        result = fchown(fd, file.owner, static_cast<gid_t>(-1));
    }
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
    if (!CheckPlainFileTrusted(file, file.path, "registry hive")) {
        return false;
    }
    // What the log or journal beside the hive holds is read as part of it.
    for (const char* suffix : kHiveLogSuffixes) {
        CheckPlainFileTrusted(file, file.path + suffix, "registry hive's log");
    }
    return true;
}

}  // namespace Vorn::Registry
