#pragma once

#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "rpc/node_record.h"
#include "vorn/rpc/auto_discover.h"

namespace Vorn {
namespace Rpc {

class RecordWatch;

// The table of watched nodes and the poll that reads their records, on a thread of its own that
// sleeps until a record may have changed (RecordWatch). Lock order: callLock before contextsLock
// or pollerLock, which are never held together.
class AutoDiscoverImpl {
public:
    struct WatchEntry {
        std::shared_ptr<WatchCallback> callback;
        bool notified = false;
        int id = 0;
    };
    struct DiscoverContext {
        std::string name;
        std::int32_t pid = 0;
        std::uint32_t port = 0;
        Protocol protocol = None;
        std::list<WatchEntry> watchers;
        // Remembers the stored records, so that a poll reads only the stores written since.
        NodeRecordReader reader;
    };
    struct ReadResult {
        bool found = false;
        bool changed = false;
        // A record read on the way names a process that does not run (or another program): it
        // may become valid without any write.
        bool staleSeen = false;
    };

    AutoDiscoverImpl();
    ~AutoDiscoverImpl();
    AutoDiscoverImpl(const AutoDiscoverImpl&) = delete;
    AutoDiscoverImpl& operator=(const AutoDiscoverImpl&) = delete;

    int Watch(const std::string& node, const WatchCallback& callback,
              std::chrono::nanoseconds interval);
    void Unwatch(int id);
    void Stop();
    void Poll();
    // Fills the context from the first valid record; touches nothing else.
    static ReadResult ReadRegistration(const std::shared_ptr<DiscoverContext>& context);
    static std::shared_ptr<DiscoverContext> MakeContext(const std::string& node);
    static Protocol ProtocolFromName(const std::string& text);

private:
    static void RegisterSelf();
    void JoinRegistration();
    void PollHoldingCallLock();
    void StartPoller(std::chrono::nanoseconds interval);
    void RunPoller(const std::shared_ptr<RecordWatch>& own, std::chrono::nanoseconds interval);

    std::list<std::shared_ptr<DiscoverContext>> contexts;
    std::mutex contextsLock;
    // The poller and what it waits on, from the first Watch until Stop; a poller whose watch is
    // no longer this one ends.
    std::shared_ptr<RecordWatch> watch;
    std::thread poller;
    std::mutex pollerLock;
    std::mutex callLock;
    // Writes the program's path beside the records, off the caller's thread: it may create the
    // hives, and nothing the process does at its start waits for it. Joined by Stop.
    std::thread registration;
    std::mutex registrationLock;
};

}  // namespace Rpc
}  // namespace Vorn
