#pragma once

#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "rpc/node_record.h"
#include "vorn/rpc/auto_discover.h"
#include "vorn/thread/relative_timer.h"

namespace Vorn {
namespace Rpc {

// The table of watched nodes and the poll that reads their records. Lock order: callLock before
// contextsLock; timerLock is never held with another.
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
    void RegisterSelf();
    void PollHoldingCallLock();
    void StartTimer(std::chrono::nanoseconds interval);

    RelativeTimer timer;
    std::list<std::shared_ptr<DiscoverContext>> contexts;
    std::mutex contextsLock;
    bool timerStarted = false;
    std::mutex timerLock;
    std::mutex callLock;
};

}  // namespace Rpc
}  // namespace Vorn
