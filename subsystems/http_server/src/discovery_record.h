#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Vorn {
namespace Http {

// The record under "Software\Vorn\Rpc\<node>" through which local programs find this server:
// "pid" and "port" (DWORD), "exe" (this program's image name) and "protocol" ("HTTP" or "HTTPS").
// It is written to the machine hive, or to the user's hive when the machine hive cannot be
// written, and removed again when the object goes, unless another process has taken the node
// over meanwhile.
class DiscoveryRecord {
public:
    // Null when neither hive could be written.
    static std::unique_ptr<DiscoveryRecord> Publish(const std::string& node, std::uint16_t port,
                                                    bool tls);
    ~DiscoveryRecord();
    DiscoveryRecord(const DiscoveryRecord&) = delete;
    DiscoveryRecord& operator=(const DiscoveryRecord&) = delete;

    static std::string KeyOf(const std::string& node);

private:
    DiscoveryRecord(std::string node, bool machineHive);

    std::string node_;
    bool machineHive_;
};

}  // namespace Http
}  // namespace Vorn
