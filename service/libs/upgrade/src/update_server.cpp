/*
 * Reads the update server's settings, with empty texts as defaults, and picks the network adapter
 * that identifies the computer.
 */
#include "libs/upgrade/update_server.h"

#include "vorn/config/configuration.h"
#include "vorn/system/net_adapter.h"

namespace libs::upgrade {

UpdateServer UpdateServer::FromConfiguration(const Vorn::Configuration& configuration) {
    UpdateServer server;
    server.host = configuration.GetString(kHostKey, "");
    server.appKey = configuration.GetString(kAppKeyKey, "");
    return server;
}

std::string GetDeviceMac() {
    for (const auto& adapter : Vorn::NetAdapter::GetAll()) {
        // The order of GetAll decides: of two adapters that qualify, the first one listed gives
        // the address.
        if (adapter.IsEnabled() && !adapter.IsVirtual() && adapter.IsConnected())
            return adapter.GetMacString(":");
    }
    return {};
}

}  // namespace libs::upgrade
