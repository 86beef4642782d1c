#pragma once

#include <string>

#include "vorn/rpc/auto_discover.h"

namespace Vorn {
namespace Component {

// Discovery of other programs' nodes, offered by the subsystem "RpcDiscoverSystem". Calls take
// effect only while the subsystem is active; otherwise Discover and Watch return 0.
//
// Libraries call through this interface, so the order of its operations is part of the binary
// interface.
class RpcDiscover {
public:
    virtual int Discover(const std::string& node, const Rpc::DiscoverCallback& callback) = 0;
    virtual int Watch(const std::string& node, const Rpc::WatchCallback& callback) = 0;
    virtual void Unwatch(int id) = 0;
    virtual ~RpcDiscover();
};

}  // namespace Component
}  // namespace Vorn
