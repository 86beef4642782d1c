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

// A descriptor closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

    int Get() const { return fd_; }

private:
    int fd_;
};

std::string NameIn(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

[[noreturn]] void ThrowFolderError(const std::string& what, const std::string& folder, int error) {
    ThrowSystem(error == EACCES || error == EPERM ? ErrorKind::AccessDenied : ErrorKind::Failed,
                what, folder, error);
}

// Opens `folder`, made first with its missing parents (mode `mode`) with the thread's file rights.
// A folder that exists is followed as its path says; one made here is opened by its name in the
// folder it was made in, never through a link, and gets its mode whatever the umask.
Descriptor OpenFolderMaking(const std::string& folder, mode_t mode) {
    Descriptor existing(open(folder.c_str(), kFolderFlags));
    if (existing.Get() >= 0 || errno != ENOENT) {
        if (existing.Get() < 0) {
            ThrowFolderError("cannot open the registry folder", folder, errno);
        }
        return existing;
    }
    const std::string parentPath = ParentOf(folder);
    if (parentPath == folder) {
        ThrowFolderError("cannot open the registry folder", folder, ENOENT);
    }
    const Descriptor parent = OpenFolderMaking(parentPath, mode);
    const std::string name = NameIn(folder);
    const bool made = mkdirat(parent.Get(), name.c_str(), mode) == 0;
    if (!made && errno != EEXIST) {
        ThrowFolderError("cannot create the registry folder", folder, errno);
    }
    Descriptor opened(openat(parent.Get(), name.c_str(), kFolderFlags | O_NOFOLLOW));
    if (opened.Get() < 0) {
        ThrowFolderError("cannot open the registry folder", folder, errno);
    }
    if (made && fchmod(opened.Get(), mode) != 0) {
        ThrowFolderError("cannot set up the registry folder", folder, errno);
    }
    return opened;
}

// The folder of every account's folder must be written by a trusted account alone: whoever else
// may write it could make an account's folder first, or swap it for another.
void RequireSharedFolderOwnersOnly(const HiveFile& file, const struct stat& info) {
    if (!S_ISDIR(info.st_mode)) {
        throw RegistryError(ErrorKind::AccessDenied,
                            "registry folder is not a folder: " + file.sharedFolder);
    }
    if ((info.st_mode & 022) != 0) {
        throw RegistryError(ErrorKind::AccessDenied,
                            "registry folder " + file.sharedFolder +
                                " can be written by other accounts, who could take an account's "
                                "place in it: make it writable by its owner alone (chmod go-w " +
                                file.sharedFolder + ")");
    }
    if (!Trusted(file, info.st_uid)) {
        throw RegistryError(ErrorKind::AccessDenied,
                            "registry folder belongs to account " + std::to_string(info.st_uid) +
                                ", which the hive does not trust: " + file.sharedFolder);
    }
}

// Makes the hive's folder when it is missing, with the folders above it, with the thread's file
// rights (HiveOwnerRights).
void MakeHiveFolder(const HiveFile& file) {
    if (!file.sharedFolder.empty()) {
        OpenFolderMaking(file.sharedFolder, 0755);
    }
    OpenFolderMaking(ParentOf(file.path), file.privateToOwner ? 0700 : 0755);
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

// Gives a new hive file the mode its hive needs whatever the umask; non-zero on failure. Its
// owner is the account whose rights made it.
int SetHiveMode(int fd, const HiveFile& file) {
    return fchmod(fd, file.privateToOwner ? 0600 : 0644);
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
    bool made = SetHiveMode(fd, file) == 0 && WriteWhole(fd, image) && fdatasync(fd) == 0 &&
                LinkUnnamed(fd, file.path);
    const bool takenMeanwhile = !made && errno == EEXIST;
    close(fd);
    return made || takenMeanwhile;
}

}  // namespace

void MakeAccountFolder(const HiveFile& file) {
    if (file.sharedFolder.empty() || !file.actAs) {
        return;
    }
    const Descriptor shared = OpenFolderMaking(file.sharedFolder, 0755);
    struct stat info {};
    if (fstat(shared.Get(), &info) != 0) {
        ThrowFolderError("cannot inspect the registry folder", file.sharedFolder, errno);
    }
    RequireSharedFolderOwnersOnly(file, info);
    if (info.st_uid != geteuid()) {
        return;  // the account's own: it makes its folder there itself
    }
    const std::string folder = ParentOf(file.path);
    const std::string name = NameIn(folder);
    if (mkdirat(shared.Get(), name.c_str(), 0700) != 0) {
        if (errno == EEXIST) {
            return;  // made before: the trust check looks at it
        }
        ThrowFolderError("cannot create the registry folder", folder, errno);
    }
    const Descriptor made(openat(shared.Get(), name.c_str(), kFolderFlags | O_NOFOLLOW));
    if (made.Get() < 0 || fchmod(made.Get(), 0700) != 0 ||
        fchown(made.Get(), file.owner, static_cast<gid_t>(-1)) != 0) {
        ThrowSystem(ErrorKind::Failed, "cannot hand the registry folder over", folder, errno);
    }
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
    const int result = SetHiveMode(fd, file);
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
    struct stat info {};
    if (!file.sharedFolder.empty()) {
        if (stat(file.sharedFolder.c_str(), &info) != 0) {
            if (errno == ENOENT || errno == ENOTDIR) {
                return false;
            }
            ThrowFolderError("cannot inspect the registry folder", file.sharedFolder, errno);
        }
        RequireSharedFolderOwnersOnly(file, info);
    }
    const std::string folder = ParentOf(file.path);
    if (stat(folder.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return false;
        }
        ThrowFolderError("cannot inspect the registry folder", folder, errno);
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
