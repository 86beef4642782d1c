#pragma once

#include <string>

namespace Vorn {
class Configuration;
}

namespace libs::upgrade {

// Where the firmware and program version checks ask: the HTTPS update server and the key that
// identifies this program to it. Both are settings of the service.
struct UpdateServer {
    static constexpr const char* kHostKey = "UPDATE.HOST";      // host or host:port
    static constexpr const char* kAppKeyKey = "UPDATE.APPKEY";  // 40 lower-case hex digits
    static constexpr const char* kVersionPath = "/api/v1/update";

    std::string host;
    std::string appKey;

    static UpdateServer FromConfiguration(const Vorn::Configuration& configuration);

    // "https://<host>/api/v1/update".
    std::string VersionUrl() const { return "https://" + host + kVersionPath; }
};

// The computer's MAC address as the update server knows it: that of the first network adapter that
// is enabled, not virtual and connected, as "AA:BB:CC:DD:EE:FF"; empty when none qualifies.
std::string GetDeviceMac();

}  // namespace libs::upgrade
