#include "hive_file_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "hive_image.h"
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

// Creates the folder and its missing parents. What is made for the hive up to the shared folder of
// all accounts' folders is handed to the hive's owner; the shared folder and those above it are
// the process's own, and only it may write them. A folder someone else made meanwhile is left to
// the trust check as it is.
void EnsureFolder(const std::string& folder, const HiveFile& file, bool forOwner) {
    struct stat info {};
    if (stat(folder.c_str(), &info) == 0) {
        return;
    }
    forOwner = forOwner && folder != file.sharedFolder;
    const std::string parent = ParentOf(folder);
    if (parent != folder) {
        EnsureFolder(parent, file, forOwner);
    }
    const mode_t mode = forOwner && file.privateToOwner ? 0700 : 0755;
    if (mkdir(folder.c_str(), mode) != 0) {
        if (errno == EEXIST) {
            return;
        }
        ThrowSystem(errno == EACCES || errno == EPERM ? ErrorKind::AccessDenied : ErrorKind::Failed,
                    "cannot create the registry folder", folder, errno);
    }
    chmod(folder.c_str(), mode);  // mkdir's mode is narrowed by the umask
    if (forOwner && geteuid() == 0 && file.owner != 0) {
        if (chown(folder.c_str(), file.owner, static_cast<gid_t>(-1)) != 0) {
            ThrowSystem(ErrorKind::Failed, "cannot hand the registry folder over", folder, errno);
        }
    }
}

// What lstat tells of one of the hive's files.
struct FileLook {
    std::string path;
    bool exists = false;
    struct stat info {};
};

FileLook Look(const std::string& path, const std::string& what) {
    FileLook look;
    look.path = path;
    if (lstat(path.c_str(), &look.info) == 0) {
        look.exists = true;
    } else if (errno != ENOENT) {
        ThrowSystem(ErrorKind::AccessDenied, "cannot inspect the " + what, path, errno);
    }
    return look;
}

// A trusted account's file must be a plain file that only its owner may write.
void RequireOwnersOnly(const FileLook& look, const std::string& what) {
    if (!S_ISREG(look.info.st_mode) || (look.info.st_mode & 022) != 0) {
        throw RegistryError(ErrorKind::AccessDenied,
                            what + " could be changed by an untrusted account: " + look.path);
    }
}

// Only trusted accounts can make files in a hive's folder: another owner's file there was given to
// it on purpose, and the hive, whose commits may lie in its log, is not ours to replace.
[[noreturn]] void RefuseForeignFile(const FileLook& look) {
    throw RegistryError(ErrorKind::AccessDenied,
                        "registry file belongs to account " + std::to_string(look.info.st_uid) +
                            ", which the hive does not trust, in a folder that only trusted "
                            "accounts can write; the hive is left as it is until the file is "
                            "given back: " +
                            look.path);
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

void MakeHiveFolder(const HiveFile& file) {
    EnsureFolder(ParentOf(file.path), file, true);
}

bool TrustedAsHiveFile(const HiveFile& file, const struct stat& info) {
    return S_ISREG(info.st_mode) && (info.st_mode & 022) == 0 && Trusted(file, info.st_uid);
}

void CreateHiveFile(const HiveFile& file) {
    MakeHiveFolder(file);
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
    if (!S_ISDIR(info.st_mode) || (info.st_mode & 022) != 0) {
        throw RegistryError(ErrorKind::AccessDenied,
                            "registry folder could be changed by an untrusted account: " + folder);
    }
    if (!Trusted(file, info.st_uid)) {
        throw RegistryError(ErrorKind::AccessDenied,
                            "registry folder belongs to account " + std::to_string(info.st_uid) +
                                ", which the hive does not trust: " + folder);
    }
    // What the log, its index and the journal beside the hive hold is read as part of it.
    std::vector<FileLook> files{Look(file.path, "registry hive")};
    for (const char* suffix : kHiveLogSuffixes) {
        files.push_back(Look(file.path + suffix, "registry hive's log"));
    }
    for (const FileLook& look : files) {
        if (look.exists && !Trusted(file, look.info.st_uid)) {
            RefuseForeignFile(look);
        }
    }
    for (std::size_t index = 0; index < files.size(); ++index) {
        if (files[index].exists) {
            RequireOwnersOnly(files[index], index == 0 ? "registry hive" : "registry hive's log");
        }
    }
    return files.front().exists;
}

}  // namespace Vorn::Registry
