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

std::error_code MakeFolder(const std::string& folder, mode_t mode) {
    const auto slash = folder.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        ::mkdir(folder.substr(0, slash).c_str(), 0755);
    }
    if (::mkdir(folder.c_str(), mode) == 0) {
        ::chmod(folder.c_str(), mode);  // the umask must not narrow the shared folder
    } else if (errno != EEXIST) {
        return LastError();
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

std::error_code EventNamespace::Prepare() const {
    if (auto error = MakeFolder(folder, privileged ? 0755 : 0777)) {
        return error;
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        return LastError();
    }
    if (!S_ISDIR(info.st_mode)) {
        return std::make_error_code(std::errc::not_a_directory);
    }
    if (privileged && (info.st_uid != 0 || (info.st_mode & 022) != 0)) {
        return std::make_error_code(std::errc::operation_not_permitted);
    }
    return {};
}

NamespaceLock::NamespaceLock(const EventNamespace& space) {
    const std::string path = space.PathOf(".namespace-lock");
    const mode_t mode = space.privileged ? 0600 : 0666;
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd_ < 0) {
        error_ = LastError();
        return;
    }
    ::fchmod(fd_, mode);  // harmless when another account created it: then it fails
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
