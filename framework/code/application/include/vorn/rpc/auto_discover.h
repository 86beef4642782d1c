#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Vorn {
namespace Rpc {

// The transport a node's record names.
enum Protocol : std::int32_t {
    None = 0,
    Custom = 1,   // "CUSTOM"
    VornRpc = 2,  // "VORN_RPC"
    Http = 3,     // "HTTP"
    Https = 4,    // "HTTPS"
};

using WatchCallback =
    std::function<void(const std::string& node, unsigned short port, Protocol protocol)>;
using DiscoverCallback = std::function<void(const std::string& node, unsigned short port)>;

class AutoDiscoverImpl;

// Finds other programs' local servers by node name. A server publishes the record
// Software\Vorn\Rpc\<node> (values pid, port, and optionally exe and protocol) in the machine
// hive or the user's hive; a watcher is called when a valid record is first seen and whenever
// its pid or port changes. Records are read again, on a thread of the object, when a hive that
// holds them is written or a process serving one ends, and each new watch polls at once on the
// caller's thread. Where that cannot be watched (a hive that cannot be watched, a record whose
// process does not run, a serving process whose end cannot be seen) they are also read every 5
// seconds (VORN_DISCOVERY_INTERVAL_MS or SetPollInterval change that).
// Callbacks must not throw, and must not call Watch, Discover, Unwatch or Stop of this object.
class AutoDiscover {
public:
    static constexpr std::chrono::seconds kDefaultPollInterval{5};

    AutoDiscover();
    ~AutoDiscover();
    AutoDiscover(const AutoDiscover&) = delete;
    AutoDiscover& operator=(const AutoDiscover&) = delete;

    // The callback receives the node and port; returns the watch id (never 0).
    int Discover(const std::string& node, const DiscoverCallback& callback);
    // Returns the watch id, or 0 for an empty callback.
    int Watch(const std::string& node, const WatchCallback& callback);
    // The same, polling every `pollSeconds` seconds when this watch starts the polling; a value
    // of 0 or less keeps the object's interval.
    int Watch(const std::string& node, const WatchCallback& callback, int pollSeconds);
    void Unwatch(int id);
    // Stops polling and drops every watch; a later Watch starts afresh.
    void Stop();
    // Takes effect when polling (re)starts with the next first watch.
    void SetPollInterval(std::chrono::nanoseconds interval);

private:
    std::unique_ptr<AutoDiscoverImpl> impl_;
    std::chrono::nanoseconds interval_;
};

}  // namespace Rpc
}  // namespace Vorn
