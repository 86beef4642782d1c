#include "event_namespace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "event_folder.h"

namespace Vorn::Platform {
namespace {

constexpr off_t kFirstSlot = 1 << 20;  // beyond the shared state, which nobody locks
constexpr off_t kSlotCount = 4096;
constexpr auto kLockPatience = std::chrono::seconds(5);
constexpr auto kLockRetry = std::chrono::milliseconds(10);

std::error_code LastError() {
    return {errno, std::system_category()};
}

// Both folders sit in one that only root can write (/run/vorn), so that no ordinary account can
// make either of them first.
std::string EventsRoot(const char* testName, const char* folder) {
    if (const char* configured = std::getenv("VORN_NAMED_EVENTS_DIR");
        configured != nullptr && configured[0] != '\0') {
        return std::string(configured) + "/" + testName;
    }
    return std::string("/run/vorn/") + folder;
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

EventNamespace EventNamespace::Roots() {
    return {EventsRoot("privileged", "events"), 0};
}

std::string EventNamespace::AccountsRoot() {
    return EventsRoot("accounts", "accounts");
}

std::error_code PrepareRootsFolders(std::string& why) {
    const std::string roots = EventNamespace::Roots().folder;
    if (const auto slash = roots.rfind('/'); slash != std::string::npos && slash > 0) {
        ::mkdir(roots.substr(0, slash).c_str(), 0755);
    }
    // Made by root, the accounts folder belongs to no ordinary account, so that it serves them
    // all; without it each account keeps to a folder of its own (see AccountFolders).
    std::string ignored;
    PrepareOwnFolder(EventNamespace::AccountsRoot(), S_ISVTX | 0777, ignored);
    return PrepareOwnFolder(roots, 0755, why);
}

int OpenPlainFile(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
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
    const std::string path = space.PathOf(".namespace-lock");
    fd_ = OpenPlainFile(path, O_RDONLY | O_CREAT);
    if (fd_ >= 0) {
        ::fchmod(fd_, 0600);  // an older version let every account open it
    } else {
        error_ = LastError();
        return;
    }
    // Bounded: a stuck process of this account must turn into a failure, not a hang.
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
