#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace Vorn {
namespace Desktop {

// Ends the waits of the X library that pass their deadline. The library waits for a server
// without bound (for its answer to a connection, and to each request), holding the connection's
// lock and, while it connects, a lock of the whole library; the only way to end such a wait is to
// shut the socket down under it, which the library takes for a server that went away. One thread
// of its own, "XWatchdog", does that at each armed deadline: started by the first arming, it waits
// while nothing is armed and lasts as long as the process (a connection's rounds arm a deadline
// each, many a second).
class DisplayWatchdog {
public:
    using Clock = std::chrono::steady_clock;
    using Expiry = std::function<void()>;
    // Sockets, by inode: the inode names a socket whatever descriptor (or duplicate) reaches it.
    using Sockets = std::set<ino_t>;

    static DisplayWatchdog& Instance();
    ~DisplayWatchdog();

    // Runs `expire` on the watchdog's thread at `deadline` unless Disarm comes first; Disarm
    // returns only once an expiry that had begun has ended, so that what `expire` touches may go
    // right after it. Throws std::system_error, with nothing armed, when its thread cannot start
    // (a later arming tries again).
    uint64_t Arm(Clock::time_point deadline, Expiry expire);
    void Disarm(uint64_t id);

    // The sockets that belong to a connection of this program's own (an open Xlib or xcb
    // connection), which ShutStraySockets leaves alone.
    void Own(int socket);
    void Disown(int socket);
    // The process's sockets connected to `peer` (a socket address, as getpeername gives it) now.
    Sockets SocketsTo(const std::string& peer);
    // Shuts down every socket of the process connected to `peer` that is not among `before` (the
    // SocketsTo of the moment an opening began) and that no connection owns: what the X library
    // connects while it opens a display is known to nobody else. Only from an expiry.
    void ShutStraySockets(const std::string& peer, const Sockets& before);

private:
    DisplayWatchdog();
    void StartThreadOnce();
    void Run();
    void ExpireFirst(std::unique_lock<std::mutex>& lock);
    // Calls `use` with a duplicate of each socket of the process connected to `peer`, and its
    // inode.
    static void ForEachSocketTo(const std::string& peer,
                                const std::function<void(int fd, ino_t inode)>& use);
    static void LockBeforeFork();
    static void UnlockInParent();
    static void ForgetParentInChild();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::multimap<Clock::time_point, uint64_t> deadlines_;
    std::map<uint64_t, Expiry> expiries_;
    uint64_t nextId_ = 1;
    uint64_t expiring_ = 0;  // the id whose expiry runs now, outside the lock
    Sockets owned_;
    bool stopping_ = false;
    std::thread thread_;
};

// The peer address of a connected socket, as bytes to compare; empty when it has none.
std::string PeerOf(int socket);

}  // namespace Desktop
}  // namespace Vorn
