#pragma once

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace Vorn {
namespace Rpc {

// A node's record as read from one place, already checked: its process runs and, when the
// record names an image, that process has this image name.
struct NodeRecord {
    std::int32_t pid = 0;
    std::uint32_t port = 0;
    std::string protocol;
};

// The places a record is looked for, in order: the machine hive in the 32-bit view, then in the
// 64-bit view, then the user's hive.
enum class RecordPlace { Machine32, Machine64, User };
// The key of a node's record, below the root of a hive.
std::string NodeRecordKey(const std::string& node);

constexpr RecordPlace kRecordPlaces[] = {RecordPlace::Machine32, RecordPlace::Machine64,
                                         RecordPlace::User};
// The files of the stores that hold the places, one list per store, each with the store's own
// file first (WinRegistry::StoreFiles): a write to a record goes through them.
std::vector<std::vector<std::string>> NodeRecordStoreFiles();

// Reads one node's record, remembering what each place stored: a place whose store has not been
// written since is not read again, only its record's process is checked again. A poll that finds
// nothing new thus costs a few system calls instead of database queries.
class NodeRecordReader {
public:
    // Nothing when the place holds no valid record for the node.
    std::optional<NodeRecord> Read(RecordPlace place, const std::string& node);
    // Whether the last Read of the place found a record whose process does not run, or runs
    // another program: such a record may become valid without any write to its store.
    bool Stale(RecordPlace place) const;

    // The values as stored, before the process is checked; "exe" already ends with ".exe".
    struct Stored {
        NodeRecord record;
        std::string exe;
    };

private:
    struct Remembered {
        std::string storeVersion;  // empty: nothing remembered
        std::optional<Stored> stored;
        bool stale = false;
    };
    Remembered places_[std::size(kRecordPlaces)];
};

}  // namespace Rpc
}  // namespace Vorn
