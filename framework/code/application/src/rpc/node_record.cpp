#include "rpc/node_record.h"

#include <unistd.h>

#include <exception>

#include "vorn/string/string_util.h"
#include "vorn/system/process.h"
#include "vorn/system/win_registry.h"

namespace Vorn {
namespace Rpc {
namespace {

constexpr const char* kRecordKey = "Software\\Vorn\\Rpc\\";

std::unique_ptr<WinRegistry> OpenPlace(RecordPlace place, const std::string& key) {
    switch (place) {
        case RecordPlace::Machine32:
        case RecordPlace::Machine64: {
            auto registry =
                std::make_unique<WinRegistry>(HKEY_LOCAL_MACHINE, key, true, false, true);
            registry->SetView(place == RecordPlace::Machine32 ? WinRegistry::Registry32
                                                              : WinRegistry::Registry64);
            return registry;
        }
        case RecordPlace::User:
        default:
            // A program of root reads root's own hive, never the logged-on user's: what an
            // ordinary user writes must not steer another account's program.
            return std::make_unique<WinRegistry>(HKEY_CURRENT_USER, key, true, geteuid() != 0,
                                                 true);
    }
}

std::optional<NodeRecord> ReadValues(WinRegistry& registry) {
    if (!registry.KeyExists()) {
        return std::nullopt;
    }
    NodeRecord record;
    record.pid = registry.GetInt("pid");
    record.port = static_cast<std::uint32_t>(registry.GetInt("port"));
    std::string exe;
    if (registry.ValueExists("exe")) {
        exe = registry.GetString("exe");
        if (!EndsWith(exe, kExecutableSuffix)) {
            exe += kExecutableSuffix;
        }
    }
    if (registry.ValueExists("protocol")) {
        record.protocol = registry.GetString("protocol");
    }
    const auto process = Process::FindById(static_cast<std::uint32_t>(record.pid));
    if (!process || (!exe.empty() && process->GetName() != exe)) {
        return std::nullopt;  // the serving process ended, or the id now names another program
    }
    return record;
}

}  // namespace

std::string NodeRecordKey(const std::string& node) {
    return kRecordKey + node;
}

std::optional<NodeRecord> ReadNodeRecord(RecordPlace place, const std::string& node) {
    try {
        const auto registry = OpenPlace(place, NodeRecordKey(node));
        return ReadValues(*registry);
    } catch (const std::exception&) {
        return std::nullopt;  // a missing or malformed value: no record here
    }
}

}  // namespace Rpc
}  // namespace Vorn
