/*
 * Passes discovery and watch requests on to one Rpc::AutoDiscover, which exists from Initialize to
 * Uninitialize, and drops them while the system is inactive.
 */
#include "vorn/subsystem/rpc_discover_system.h"

namespace Vorn {

namespace Component {
RpcDiscover::~RpcDiscover() = default;
}  // namespace Component

RpcDiscoverSystem::RpcDiscoverSystem() = default;
RpcDiscoverSystem::~RpcDiscoverSystem() = default;

const char* RpcDiscoverSystem::Name() const {
    return "RpcDiscoverSystem";
}

bool RpcDiscoverSystem::Initialize(Configuration&) {
    // Made before SetActive(true), because Discover, Watch and Unwatch dereference it after
    // checking the active flag alone.
    discover_ = std::make_unique<Rpc::AutoDiscover>();
    SetActive(true);
    return true;
}

void RpcDiscoverSystem::Uninitialize() {
    // The active flag stays as it was, so Stop has to run first.
    discover_.reset();
}

void RpcDiscoverSystem::Stop() {
    SetActive(false);
    if (discover_) {
        discover_->Stop();
    }
}

int RpcDiscoverSystem::Discover(const std::string& node, const Rpc::DiscoverCallback& callback) {
    auto hold = LockState();
    return IsActive() ? discover_->Discover(node, callback) : 0;
}

int RpcDiscoverSystem::Watch(const std::string& node, const Rpc::WatchCallback& callback) {
    auto hold = LockState();
    return IsActive() ? discover_->Watch(node, callback) : 0;
}

void RpcDiscoverSystem::Unwatch(int id) {
    auto hold = LockState();
    if (IsActive()) {
        discover_->Unwatch(id);
    }
}

}  // namespace Vorn
