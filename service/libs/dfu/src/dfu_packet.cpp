/*
 * Fills the reusable packet and frames it for the dongle.
 */
#include "libs/dfu/dfu_packet.h"

#include <algorithm>

namespace libs {
namespace common {
namespace dfu {

std::shared_ptr<DFUPacket> DFUPacket::Create() {
    return std::shared_ptr<DFUPacket>(new DFUPacket());
}

std::size_t DFUPacket::SetData(const std::uint8_t* data, std::size_t count) {
    // Null data takes nothing; bytes beyond count_ may be left from an earlier chunk but are not
    // sent.
    count_ = data == nullptr ? 0 : std::min(count, kCapacity);
    std::copy(data, data + count_, data_.begin());
    return count_;
}

packer::Frame DFUPacket::Pack() {
    return PackFrame(packer::kCommandDfu, 0x03, data_.data(), count_);
}

}  // namespace dfu
}  // namespace common
}  // namespace libs
