#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

// Nothing when the place holds no valid record for the node.
std::optional<NodeRecord> ReadNodeRecord(RecordPlace place, const std::string& node);

}  // namespace Rpc
}  // namespace Vorn
