/*
 * Gives message type numbers readable names from a table that is built once, on the first call.
 */
#include "libs/common/object/object.h"

#include <map>

namespace libs {
namespace common {
namespace object {

Object::~Object() = default;

std::string ObjectTypeName(std::uint32_t type) {
    static const std::map<std::uint32_t, std::string> kNames = {
        {kUnknownObject, "unknown object type"},
        {kPenHeartbeat, "pen heartbeat"},
        {kPenConnection, "pen connection"},
        {kPenBattery, "pen battery"},
        {kPenVersion, "pen version"},
        {kVoicePacketSBC, "voice"},
        {kDFUControl, "dfu ctrl"},
        {kDFUResponse, "dfu respond"},
        {kDFUPacket, "dfu transport"},
    };
    // A number outside the table gives an empty string, which differs from kUnknownObject, whose
    // entry has a text of its own.
    auto found = kNames.find(type);
    return found == kNames.end() ? std::string() : found->second;
}

}  // namespace object
}  // namespace common
}  // namespace libs
