#include "rpc/node_record.h"

#include <unistd.h>

#include <algorithm>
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

// Throws for a missing or malformed value.
std::optional<NodeRecordReader::Stored> ReadStored(WinRegistry& registry) {
    if (!registry.KeyExists()) {
        return std::nullopt;
    }
    NodeRecordReader::Stored stored;
    stored.record.pid = registry.GetInt("pid");
    stored.record.port = static_cast<std::uint32_t>(registry.GetInt("port"));
    if (registry.ValueExists("exe")) {
        stored.exe = registry.GetString("exe");
        if (!EndsWith(stored.exe, kExecutableSuffix)) {
            stored.exe += kExecutableSuffix;
        }
    }
    if (registry.ValueExists("protocol")) {
        stored.record.protocol = registry.GetString("protocol");
    }
    return stored;
}

std::optional<NodeRecord> Checked(const std::optional<NodeRecordReader::Stored>& stored) {
    if (!stored) {
        return std::nullopt;
    }
    try {
        const auto process = Process::FindById(static_cast<std::uint32_t>(stored->record.pid));
        if (!process || (!stored->exe.empty() && process->GetName() != stored->exe)) {
            return std::nullopt;  // the serving process ended, or the id now names another program
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return stored->record;
}

}  // namespace

std::string NodeRecordKey(const std::string& node) {
    return kRecordKey + node;
}

std::vector<std::vector<std::string>> NodeRecordStoreFiles() {
    std::vector<std::vector<std::string>> stores;
    for (RecordPlace place : kRecordPlaces) {
        auto files = OpenPlace(place, kRecordKey)->StoreFiles();
        if (!files.empty() && std::find(stores.begin(), stores.end(), files) == stores.end()) {
            stores.push_back(std::move(files));
        }
    }
    return stores;
}

std::optional<NodeRecord> NodeRecordReader::Read(RecordPlace place, const std::string& node) {
    Remembered& remembered = places_[static_cast<std::size_t>(place)];
    try {
        const auto registry = OpenPlace(place, NodeRecordKey(node));
        // Taken before the read: a write that lands during the read shows at the next one.
        const std::string version = registry->StoreVersion();
        if (version.empty() || version != remembered.storeVersion) {
            remembered = {};
            auto stored = ReadStored(*registry);
            remembered = {version, std::move(stored)};
        }
    } catch (const std::exception&) {
        remembered.stale = false;
        return std::nullopt;  // a missing or malformed value, or a store that failed: read again
    }
    auto record = Checked(remembered.stored);
    remembered.stale = remembered.stored.has_value() && !record;
    return record;
}

bool NodeRecordReader::Stale(RecordPlace place) const {
    return places_[static_cast<std::size_t>(place)].stale;
}

}  // namespace Rpc
}  // namespace Vorn
