#include "libs/dongle/command_to_receiver_type.h"

#include <map>
#include <mutex>

#include "libs/common/packer/frame.h"

namespace libs {
namespace dongle {

using Type = common::receiver::Receiver::Type;

Type CommandToReceiverType(std::uint8_t command) {
    static std::mutex mutex;
    static std::map<std::uint8_t, Type> kinds = {
        {common::packer::kCommandHeartbeat, Type::Heartbeat},
        {common::packer::kCommandPen, Type::Pen},
        {common::packer::kCommandVoice, Type::Voice},
        {common::packer::kCommandDfu, Type::Dfu},
        {common::packer::kCommandButton, Type::Button},
    };
    std::lock_guard<std::mutex> lock(mutex);
    // An unknown command is remembered as kind none; the map holds at most 256 entries.
    return kinds.emplace(command, Type::None).first->second;
}

}  // namespace dongle
}  // namespace libs
