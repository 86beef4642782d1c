#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "vorn/system/net_adapter.h"

namespace Vorn {

class NetChangeNotifyImpl;

// Tells its listeners when an adapter's connectivity changes. It listens to the kernel's routing
// messages (links, IPv4 addresses and IPv4 routes) on a thread of its own, reads the adapters
// again after each burst of messages and compares each adapter's state with the last one known.
// Only adapters that are up and not loopback are listed; an adapter that leaves the list is
// reported as None once and forgotten.
class NetChangeNotify {
public:
    enum ConnectState {
        None = 0,       // up, with an IPv4 address but no IPv4 default route through it
        NoTraffic = 1,  // up, without an IPv4 address
        Internet = 2,   // an IPv4 default route goes out through it and its link runs
    };
    // Called on the notifier's thread with a freshly read record of the adapter that changed.
    using Listener = std::function<void(std::unique_ptr<NetAdapterImpl>&, ConnectState)>;

    NetChangeNotify();
    NetChangeNotify(const NetChangeNotify&) = delete;
    NetChangeNotify& operator=(const NetChangeNotify&) = delete;
    // Stops first.
    ~NetChangeNotify();

    // Adds a listener and gives the id that removes it. Listeners may be added and removed at any
    // time, from a listener too; one removed while a change is being told may still hear that one.
    uint64_t AddCallback(const Listener& listener);
    // False when no listener has that id.
    bool RemoveCallback(uint64_t id);

    // Reads the current states and starts listening; true also when already started. False when
    // the routing socket cannot be opened.
    bool Start();
    // Stops listening and joins the thread; a listener must not call it.
    void Stop();

private:
    std::unique_ptr<NetChangeNotifyImpl> impl_;
};

}  // namespace Vorn
