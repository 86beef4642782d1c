#include "display_watchdog.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <new>
#include <vector>

#include "vorn/application/log_hook.h"
#include "vorn/thread/thread_name.h"

namespace Vorn {
namespace Desktop {

namespace {

constexpr const char* kLog = "Vorn::Desktop::DisplayWatchdog";

// The watchdog the fork handlers act on, while it lives (they stay registered to the end).
std::atomic<DisplayWatchdog*> forkWatched{nullptr};

// The socket's inode, which names it whatever descriptor (or duplicate) it is reached by; 0 for
// a descriptor that is no socket.
ino_t SocketInode(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode)) {
        return 0;
    }
    return status.st_ino;
}

// The process's open descriptors, as they stand now.
std::vector<int> OpenDescriptors() {
    std::vector<int> found;
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) {
        return found;
    }
    const int own = dirfd(folder);
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && fd != own) {
            found.push_back(static_cast<int>(fd));
        }
    }
    closedir(folder);
    return found;
}

}  // namespace

std::string PeerOf(int socket) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || length == 0) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(&peer), length);
}

DisplayWatchdog& DisplayWatchdog::Instance() {
    static DisplayWatchdog watchdog;
    return watchdog;
}

DisplayWatchdog::DisplayWatchdog() {
    forkWatched = this;
    pthread_atfork(&DisplayWatchdog::LockBeforeFork, &DisplayWatchdog::UnlockInParent,
                   &DisplayWatchdog::ForgetParentInChild);
}

DisplayWatchdog::~DisplayWatchdog() {
    forkWatched = nullptr;  // a fork from now on (the end of the program) leaves it alone
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

// The fork is made while no thread of the parent is inside the watchdog's lock, so that the
// child's copy of it is consistent.
void DisplayWatchdog::LockBeforeFork() {
    if (DisplayWatchdog* watchdog = forkWatched) {
        watchdog->mutex_.lock();
    }
}

void DisplayWatchdog::UnlockInParent() {
    if (DisplayWatchdog* watchdog = forkWatched) {
        watchdog->mutex_.unlock();
    }
}

// A forked child has only the thread that forked: the watchdog's thread, and the threads that
// armed the deadlines listed, stayed in the parent. Its copies are made anew without their
// destructors: the thread's would end the program (a handle never joined), and the condition's
// would wait for ever for the parent's thread, which is still counted as waiting on it. The next
// arming in the child starts a thread of the child's own.
void DisplayWatchdog::ForgetParentInChild() {
    if (!forkWatched) {
        return;
    }
    DisplayWatchdog& watchdog = *forkWatched;
    new (&watchdog.thread_) std::thread();
    new (&watchdog.changed_) std::condition_variable();
    watchdog.deadlines_.clear();
    watchdog.expiries_.clear();
    watchdog.expiring_ = 0;
    watchdog.mutex_.unlock();
}

void DisplayWatchdog::StartThreadOnce() {
    if (!thread_.joinable() && !stopping_) {
        thread_ = std::thread([this] { Run(); });
    }
}

uint64_t DisplayWatchdog::Arm(Clock::time_point deadline, Expiry expire) {
    std::lock_guard<std::mutex> lock(mutex_);
    StartThreadOnce();
    const uint64_t id = nextId_++;
    deadlines_.emplace(deadline, id);
    expiries_.emplace(id, std::move(expire));
    changed_.notify_all();
    return id;
}

void DisplayWatchdog::Disarm(uint64_t id) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return expiring_ != id; });
    if (expiries_.erase(id) == 0) {
        return;  // expired already
    }
    for (auto entry = deadlines_.begin(); entry != deadlines_.end(); ++entry) {
        if (entry->second == id) {
            deadlines_.erase(entry);
            break;
        }
    }
    changed_.notify_all();
}

void DisplayWatchdog::Own(int socket) {
    if (const ino_t inode = SocketInode(socket)) {
        std::lock_guard<std::mutex> lock(mutex_);
        owned_.insert(inode);
    }
}

void DisplayWatchdog::Disown(int socket) {
    if (const ino_t inode = SocketInode(socket)) {
        std::lock_guard<std::mutex> lock(mutex_);
        owned_.erase(inode);
    }
}

void DisplayWatchdog::ForEachSocketTo(const std::string& peer,
                                      const std::function<void(int fd, ino_t inode)>& use) {
    for (const int listed : OpenDescriptors()) {
        // Judged and used through a duplicate: the listed number may be closed by its thread
        // meanwhile and reused for another socket, which the duplicate never becomes.
        const int fd = fcntl(listed, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            continue;
        }
        const ino_t inode = SocketInode(fd);
        if (inode != 0 && PeerOf(fd) == peer) {
            use(fd, inode);
        }
        close(fd);
    }
}

DisplayWatchdog::Sockets DisplayWatchdog::SocketsTo(const std::string& peer) {
    Sockets found;
    ForEachSocketTo(peer, [&found](int, ino_t inode) { found.insert(inode); });
    return found;
}

void DisplayWatchdog::ShutStraySockets(const std::string& peer, const Sockets& before) {
    ForEachSocketTo(peer, [&](int fd, ino_t inode) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (before.count(inode) == 0 && owned_.count(inode) == 0) {
            shutdown(fd, SHUT_RDWR);
        }
    });
}

void DisplayWatchdog::Run() {
    SetCurrentThreadName("XWatchdog");
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (deadlines_.empty()) {
            changed_.wait(lock);
            continue;
        }
        // A copy: Disarm may erase the entry while the wait has left the lock.
        const Clock::time_point first = deadlines_.begin()->first;
        if (Clock::now() < first) {
            changed_.wait_until(lock, first);
            continue;
        }
        ExpireFirst(lock);
    }
}

void DisplayWatchdog::ExpireFirst(std::unique_lock<std::mutex>& lock) {
    const auto first = deadlines_.begin();
    const uint64_t id = first->second;
    deadlines_.erase(first);
    auto expiry = expiries_.find(id);
    Expiry expire = std::move(expiry->second);
    expiries_.erase(expiry);
    expiring_ = id;
    lock.unlock();
    try {
        expire();
    } catch (const std::exception& error) {
        VORN_HOOK_LOG(kLog, LogError) << error.what();
    }
    lock.lock();
    expiring_ = 0;
    changed_.notify_all();
}

}  // namespace Desktop
}  // namespace Vorn
