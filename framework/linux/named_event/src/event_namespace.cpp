#include "event_namespace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace Vorn::Platform {
namespace {

constexpr off_t kFirstSlot = 1 << 20;  // beyond the shared state, which nobody locks
constexpr off_t kSlotCount = 4096;
constexpr auto kLockPatience = std::chrono::seconds(5);
constexpr auto kLockRetry = std::chrono::milliseconds(10);

std::error_code LastError() {
    return {errno, std::system_category()};
}

std::string EventsRoot(bool privileged) {
    if (const char* configured = std::getenv("VORN_NAMED_EVENTS_DIR");
        configured != nullptr && configured[0] != '\0') {
        return std::string(configured) + (privileged ? "/privileged" : "/shared");
    }
    return privileged ? "/run/vorn/events" : "/dev/shm/vorn-events";
}

// The folder's rights as this class sets them when it makes the folder.
mode_t FolderMode(bool privileged) {
    return privileged ? 0755 : (S_ISVTX | 0777);
}

// What keeps a folder from being trusted; empty when it may be.
std::string Distrust(const struct stat& folder, bool privileged) {
    const bool othersWrite = (folder.st_mode & 022) != 0;
    if (privileged) {
        if (folder.st_uid != 0) {
            return "belongs to account " + std::to_string(folder.st_uid) + ", not to root";
        }
        return othersWrite ? "may be written by accounts other than root" : std::string();
    }
    if (folder.st_uid != 0 && folder.st_uid != ::geteuid()) {
        return "belongs to account " + std::to_string(folder.st_uid) +
               ", which could remove or replace every other account's events";
    }
    if (othersWrite && (folder.st_mode & S_ISVTX) == 0) {
        return "may be written by other accounts without the sticky bit, so that any account "
               "could remove or replace another's events";
    }
    return {};
}

struct flock SlotRange(short type, off_t start, off_t length) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = start;
    range.l_len = length;
    return range;
}

}  // namespace

EventNamespace EventNamespace::ForThisProcess() {
    const bool privileged = ::geteuid() == 0;
    return {EventsRoot(privileged), privileged};
}

EventNamespace EventNamespace::Privileged() {
    return {EventsRoot(true), true};
}

EventNamespace EventNamespace::Shared() {
    return {EventsRoot(false), false};
}

std::error_code EventNamespace::Prepare(std::string& why) const {
    const auto slash = folder.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        ::mkdir(folder.substr(0, slash).c_str(), 0755);
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return LastError();
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const std::error_code error = LastError();
        if (errno == ELOOP || errno == ENOTDIR) {
            why = folder + " is not a folder; remove it so that it is made afresh";
            return std::make_error_code(std::errc::operation_not_permitted);
        }
        return error;
    }
    // Set through the descriptor, so that nothing put in the folder's place is touched; the umask
    // must not narrow it.
    struct stat info {};
    const mode_t mode = FolderMode(privileged);
    bool ready = ::fstat(fd, &info) == 0;
    if (ready && info.st_uid == ::geteuid() && (info.st_mode & 07777) != mode) {
        ready = ::fchmod(fd, mode) == 0 && ::fstat(fd, &info) == 0;
    }
    const std::error_code error = ready ? std::error_code() : LastError();
    ::close(fd);
    if (error) {
        return error;
    }
    if (const std::string reason = Distrust(info, privileged); !reason.empty()) {
        why = folder + " " + reason + "; remove it (as root) so that it is made afresh";
        return std::make_error_code(std::errc::operation_not_permitted);
    }
    return {};
}

int OpenPlainFile(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

NamespaceLock::NamespaceLock(const EventNamespace& space) {
    // A lock needs only reading: other accounts open the shared folder's lock read-only. An
    // existing one is opened without O_CREAT, which a sticky folder may refuse for another's file.
    const std::string path = space.PathOf(".namespace-lock");
    fd_ = OpenPlainFile(path, O_RDONLY);
    if (fd_ < 0 && errno == ENOENT) {
        const mode_t mode = space.privileged ? 0600 : 0644;
        fd_ = OpenPlainFile(path, O_RDONLY | O_CREAT | O_EXCL);
        if (fd_ >= 0) {
            ::fchmod(fd_, mode);
        } else if (errno == EEXIST) {
            fd_ = OpenPlainFile(path, O_RDONLY);
        }
    }
    if (fd_ < 0) {
        error_ = LastError();
        return;
    }
    // Bounded: a stuck holder of the lock must turn into a failure, not a hang.
    const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            error_ =
                errno == EWOULDBLOCK ? std::make_error_code(std::errc::timed_out) : LastError();
            ::close(fd_);
            fd_ = -1;
            return;
        }
        std::this_thread::sleep_for(kLockRetry);
    }
}

NamespaceLock::~NamespaceLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool HasLiveHolder(int fd) {
    // A read-lock query reports only write locks, which only holders can take.
    struct flock query = SlotRange(F_RDLCK, kFirstSlot, kSlotCount);
    if (::fcntl(fd, F_OFD_GETLK, &query) != 0) {
        return false;
    }
    return query.l_type != F_UNLCK;
}

bool TakeHolderSlot(int fd) {
    for (off_t slot = 0; slot < kSlotCount; ++slot) {
        struct flock mark = SlotRange(F_WRLCK, kFirstSlot + slot, 1);
        if (::fcntl(fd, F_OFD_SETLK, &mark) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace Vorn::Platform
