/*
 * Publishes a server's port in the registry for as long as the returned object lives. Publish
 * tries the machine hive, then the user's, and the object remembers which one took the record, so
 * that its destructor opens the same key. Null means that neither could be written.
 */
#include "discovery_record.h"

#include "vorn/application/log_hook.h"
#include "vorn/foundation/exception.h"
#include "vorn/system/process.h"
#include "vorn/system/win_registry.h"

namespace Vorn {
namespace Http {
namespace {

HKEY RootOf(bool machineHive) {
    return machineHive ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

void Write(HKEY root, const std::string& key, std::uint16_t port, bool tls) {
    WinRegistry record(root, key, false);
    // The destructor compares this pid to tell whether the record is still this process's own.
    record.SetInt("pid", static_cast<std::int32_t>(Process::GetCurrentId()));
    record.SetInt("port", port);
    record.SetString("exe", Process::GetCurrent().GetName());
    record.SetString("protocol", tls ? "HTTPS" : "HTTP");
}

}  // namespace

std::string DiscoveryRecord::KeyOf(const std::string& node) {
    return "Software\\Vorn\\Rpc\\" + node;
}

std::unique_ptr<DiscoveryRecord> DiscoveryRecord::Publish(const std::string& node,
                                                          std::uint16_t port, bool tls) {
    // A failed attempt is logged even when the next hive takes the record.
    for (const bool machineHive : {true, false}) {
        try {
            Write(RootOf(machineHive), KeyOf(node), port, tls);
            return std::unique_ptr<DiscoveryRecord>(new DiscoveryRecord(node, machineHive));
        } catch (const FrameworkException& error) {
            VORN_HOOK_LOG("Vorn::Http::DiscoveryRecord", LogFailure)
                << "cannot publish node " << node << ": " << error.what();
        }
    }
    return nullptr;
}

DiscoveryRecord::DiscoveryRecord(std::string node, bool machineHive)
    : node_(std::move(node)), machineHive_(machineHive) {}

DiscoveryRecord::~DiscoveryRecord() {
    // An exception leaving a destructor would end the program, so a failed removal is only logged.
    try {
        WinRegistry record(RootOf(machineHive_), KeyOf(node_), false);
        // Another process may have published the same node since; its record then stays. A missing
        // pid reads as 0 and leaves the key alone too.
        if (record.GetInt("pid", 0) == static_cast<std::int32_t>(Process::GetCurrentId())) {
            record.DeleteKey();
        }
    } catch (const std::exception& error) {
        VORN_HOOK_LOG("Vorn::Http::DiscoveryRecord", LogFailure)
            << "cannot remove node " << node_ << ": " << error.what();
    }
}

}  // namespace Http
}  // namespace Vorn
