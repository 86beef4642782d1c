#include "display_watchdog.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <vector>

#include "vorn/application/log_hook.h"
#include "vorn/thread/thread_name.h"

namespace Vorn {
namespace Desktop {

namespace {

constexpr const char* kLog = "Vorn::Desktop::DisplayWatchdog";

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

DisplayWatchdog::~DisplayWatchdog() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

uint64_t DisplayWatchdog::Arm(Clock::time_point deadline, Expiry expire) {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t id = nextId_++;
    const auto armed = deadlines_.emplace(deadline, id);
    expiries_.emplace(id, std::move(expire));
    if (!running_ && !stopping_) {
        if (thread_.joinable()) {
            thread_.join();  // it has left the lock for good: it ended when nothing was armed
        }
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (...) {
            // Nothing stays armed that a later thread would expire long after its time, on what
            // it names then, and the next arming starts the thread again.
            deadlines_.erase(armed);
            expiries_.erase(id);
            throw;
        }
        running_ = true;
    }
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

void DisplayWatchdog::ShutStraySockets(const std::string& peer) {
    for (const int listed : OpenDescriptors()) {
        // Judged and shut down through a duplicate: the listed number may be closed by its thread
        // meanwhile and reused for another socket, which the duplicate never becomes.
        const int fd = fcntl(listed, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            continue;
        }
        const ino_t inode = SocketInode(fd);
        if (inode != 0 && PeerOf(fd) == peer) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (owned_.count(inode) == 0) {
                shutdown(fd, SHUT_RDWR);
            }
        }
        close(fd);
    }
}

void DisplayWatchdog::JoinEndedThread() {
    std::thread ended;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (running_ || !thread_.joinable()) {
            return;
        }
        ended = std::move(thread_);
    }
    ended.join();  // it has left the lock for good, and returns at once
}

void DisplayWatchdog::Run() {
    SetCurrentThreadName("XWatchdog");
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_ && !deadlines_.empty()) {
        const auto first = deadlines_.begin();
        if (Clock::now() < first->first) {
            changed_.wait_until(lock, first->first);
            continue;
        }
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
    running_ = false;
}

}  // namespace Desktop
}  // namespace Vorn
