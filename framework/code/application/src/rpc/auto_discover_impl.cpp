/*
 * Watches the registry records of named nodes and calls the watchers back when a node's process or
 * port changes. Watch adds an entry and polls at once on the caller's thread; afterwards the
 * poller thread repeats the poll when its RecordWatch reports that one is due. Both paths meet in
 * PollHoldingCallLock, which reads the records under contextsLock and makes the calls after
 * releasing it. Stop ends both threads and forgets the watchers, and a later Watch starts a new
 * poller.
 */
#include "rpc/auto_discover_impl.h"

#include <atomic>
#include <functional>
#include <vector>

#include "rpc/node_record.h"
#include "rpc/record_watch.h"
#include "vorn/foundation/exception.h"
#include "vorn/string/string_util.h"
#include "vorn/system/process.h"
#include "vorn/system/win_registry.h"
#include "vorn/thread/thread_name.h"

namespace Vorn {
namespace Rpc {
namespace {

constexpr const char* kPollerName = "VRPC-AutoDiscoverImpl";
constexpr const char* kRegistrationName = "VRPC-RegisterSelf";
constexpr const char* kRpcKey = "Software\\Vorn\\Rpc\\";

// Shared by every discovery object of the process; the first id handed out is 2.
std::atomic<int> watchCounter{1};

}  // namespace

// The thread captures nothing and RegisterSelf is static, so it can start while members declared
// after it are still unconstructed.
AutoDiscoverImpl::AutoDiscoverImpl()
    : registration([] {
          SetCurrentThreadName(kRegistrationName);
          try {
              RegisterSelf();
          } catch (const std::exception&) {
              // As RegisterSelf's own failures: discovery works without the entry.
          }
      }) {}

// Destroying a std::thread that is still joinable would terminate the process, so both threads are
// joined first.
AutoDiscoverImpl::~AutoDiscoverImpl() {
    Stop();
}

void AutoDiscoverImpl::RegisterSelf() {
    const Process self = Process::GetCurrent();
    // The machine's first: the record published at the start goes there too, and should find
    // the hive made and free rather than wait for this write.
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        // The try sits inside the loop, so a failure in one hive does not keep the entry out of
        // the other.
        try {
            WinRegistry(root, kRpcKey, false, false, true)
                .SetString(self.GetName(), self.GetPath());
        } catch (const FrameworkException&) {
            // Discovery works without it, for example where the machine hive is root's.
        }
    }
}

// The lock makes repeated or concurrent stops join once; a later caller finds the thread no longer
// joinable.
void AutoDiscoverImpl::JoinRegistration() {
    std::lock_guard<std::mutex> hold(registrationLock);
    if (registration.joinable()) {
        registration.join();
    }
}

void AutoDiscoverImpl::StartPoller(std::chrono::nanoseconds interval) {
    std::lock_guard<std::mutex> hold(pollerLock);
    // A set watch means a poller is running, so the interval of a later call is ignored.
    if (watch) {
        return;
    }
    watch = std::make_shared<RecordWatch>();
    // The thread holds its own share of the RecordWatch, which must outlive the reset of the
    // member in Stop.
    poller = std::thread([this, own = watch, interval] { RunPoller(own, interval); });
}

void AutoDiscoverImpl::RunPoller(const std::shared_ptr<RecordWatch>& own,
                                 std::chrono::nanoseconds interval) {
    SetCurrentThreadName(kPollerName);
    for (;;) {
        const bool due = own->Wait(interval);
        {
            // Tested after each wait and before polling, so a stopped poller reads nothing more.
            // The lock must be released before Poll, which takes callLock and then this same lock.
            std::lock_guard<std::mutex> hold(pollerLock);
            if (watch != own) {
                return;  // stopped
            }
        }
        if (due) {
            Poll();
        }
    }
}

int AutoDiscoverImpl::Watch(const std::string& node, const WatchCallback& callback,
                            std::chrono::nanoseconds interval) {
    // 0 marks a refused watch; the counter does not hand it out as an id.
    if (!callback) {
        return 0;
    }
    StartPoller(interval);
    WatchEntry entry;
    // Shared with queued calls: Stop clears the table without taking callLock, and a call already
    // queued must still find its function.
    entry.callback = std::make_shared<WatchCallback>(callback);
    // Held from the entry's insertion through its first poll: a poll of the poller in between
    // would otherwise make the first call, on the poller's thread.
    std::lock_guard<std::mutex> calls(callLock);
    {
        std::lock_guard<std::mutex> hold(contextsLock);
        entry.id = ++watchCounter;
        std::shared_ptr<DiscoverContext> context;
        for (const auto& existing : contexts) {
            if (existing->name == node) {
                context = existing;
                break;
            }
        }
        // Watchers of the same node share one context, and so one read per poll. The name is
        // compared exactly, including case.
        if (!context) {
            context = MakeContext(node);
            contexts.push_back(context);
        }
        context->watchers.push_back(entry);
    }
    // A record valid already reaches the new watcher before Watch returns, on this thread.
    PollHoldingCallLock();
    return entry.id;
}

// Callbacks run under callLock, so once this returns the removed one is neither running nor called
// again. For the same reason it must not be called from a callback, which would wait for its own
// lock. An unknown id is ignored, and the context stays even without watchers.
void AutoDiscoverImpl::Unwatch(int id) {
    std::lock_guard<std::mutex> calls(callLock);
    std::lock_guard<std::mutex> hold(contextsLock);
    for (const auto& context : contexts) {
        for (auto entry = context->watchers.begin(); entry != context->watchers.end(); ++entry) {
            if (entry->id == id) {
                context->watchers.erase(entry);
                return;
            }
        }
    }
}

void AutoDiscoverImpl::Stop() {
    JoinRegistration();
    std::thread ended;
    {
        std::lock_guard<std::mutex> hold(pollerLock);
        if (watch) {
            // Woken and reset under one lock, so the poller, once past its wait, finds that watch
            // differs from its own and returns.
            watch->Wake();
            watch.reset();
        }
        ended = std::move(poller);
    }
    // Joined outside pollerLock, which the poller needs in order to see that it was stopped. Stop
    // must not run in a callback on the poller's thread, as a thread cannot join itself.
    if (ended.joinable()) {
        ended.join();
    }
    std::lock_guard<std::mutex> hold(contextsLock);
    contexts.clear();
}

void AutoDiscoverImpl::Poll() {
    std::lock_guard<std::mutex> calls(callLock);
    PollHoldingCallLock();
}

void AutoDiscoverImpl::PollHoldingCallLock() {
    std::vector<std::function<void()>> pending;
    std::set<std::int32_t> servingProcesses;
    bool staleSeen = false;
    {
        std::lock_guard<std::mutex> hold(contextsLock);
        for (const auto& context : contexts) {
            const ReadResult result = ReadRegistration(context);
            staleSeen = staleSeen || result.staleSeen;
            // The context keeps its last pid and port, so a record that vanishes and returns with
            // both unchanged does not call the notified watchers again.
            if (!result.found) {
                continue;
            }
            servingProcesses.insert(context->pid);
            for (auto& watcher : context->watchers) {
                // If a node is already known on port 8080 and a second watcher joins, the record
                // is unchanged: the first watcher is skipped and only the new one is called.
                if (!result.changed && watcher.notified) {
                    continue;
                }
                watcher.notified = true;
                // Copies, so that no lock is needed while the callers' code runs.
                pending.push_back(
                    [callback = watcher.callback, name = context->name,
                     port = static_cast<unsigned short>(context->port & 0xFFFF),
                     protocol = context->protocol] { (*callback)(name, port, protocol); });
            }
        }
    }
    {
        // Follow gets the pids behind the valid records, so that the next wait matches what this
        // poll found. The watch is null once Stop has reset it.
        std::lock_guard<std::mutex> hold(pollerLock);
        if (watch) {
            watch->Follow(servingProcesses, staleSeen);
        }
    }
    for (const auto& call : pending) {
        call();
    }
}

AutoDiscoverImpl::ReadResult AutoDiscoverImpl::ReadRegistration(
    const std::shared_ptr<DiscoverContext>& context) {
    // Covers only the places tried before a valid record was found; later places are not read.
    bool staleSeen = false;
    for (RecordPlace place : kRecordPlaces) {
        const auto record = context->reader.Read(place, context->name);
        if (!record) {
            staleSeen = staleSeen || context->reader.Stale(place);
            continue;
        }
        // Pid and port alone identify a record. The same pid on a new port counts as changed, a
        // new protocol alone does not.
        if (record->pid == context->pid && record->port == context->port) {
            return {true, false, staleSeen};  // the transport is not read again
        }
        context->pid = record->pid;
        context->port = record->port;
        context->protocol = ProtocolFromName(record->protocol);
        return {true, true, staleSeen};
    }
    return {false, false, staleSeen};
}

// Pid and port start at 0, so the first valid record normally counts as changed.
std::shared_ptr<AutoDiscoverImpl::DiscoverContext> AutoDiscoverImpl::MakeContext(
    const std::string& node) {
    auto context = std::make_shared<DiscoverContext>();
    context->name = node;
    return context;
}

// Case does not matter: "https" and "HTTPS" both give Https. Empty or unknown text gives None.
Protocol AutoDiscoverImpl::ProtocolFromName(const std::string& text) {
    if (EqualsIgnoreCase(text, "HTTP")) {
        return Http;
    }
    if (EqualsIgnoreCase(text, "HTTPS")) {
        return Https;
    }
    if (EqualsIgnoreCase(text, "VORN_RPC")) {
        return VornRpc;
    }
    if (EqualsIgnoreCase(text, "CUSTOM")) {
        return Custom;
    }
    return None;
}

}  // namespace Rpc
}  // namespace Vorn
