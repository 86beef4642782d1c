#pragma once

#include <memory>

#include "vorn/component/rpc_discover.h"
#include "vorn/subsystem/subsystem.h"

namespace Vorn {

// The built-in discovery subsystem: one AutoDiscover, shared through the RpcDiscover component.
class RpcDiscoverSystem : public Subsystem, public Component::RpcDiscover {
public:
    RpcDiscoverSystem();
    ~RpcDiscoverSystem() override;

    const char* Name() const override;

    int Discover(const std::string& node, const Rpc::DiscoverCallback& callback) override;
    int Watch(const std::string& node, const Rpc::WatchCallback& callback) override;
    void Unwatch(int id) override;

protected:
    // Creates a new discovery object; reads no key; always succeeds.
    bool Initialize(Configuration& configuration) override;
    void Uninitialize() override;
    // Ends component calls, then stops discovery (polling ends, watches are dropped).
    void Stop() override;

private:
    std::unique_ptr<Rpc::AutoDiscover> discover_;
};

}  // namespace Vorn
