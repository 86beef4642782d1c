#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "libs/common/object/object.h"
#include "libs/common/packer/frame.h"
#include "libs/common/packer/packer.h"

namespace libs {
namespace common {
namespace dfu {

// Up to 56 bytes of an object's data: over the dongle the frame 0x22 / 0x03, over Bluetooth LE
// the bytes alone, written to the DFU packet characteristic. One packet is refilled for every
// chunk of a transfer.
class DFUPacket : public object::Object,
                  public packer::Packer,
                  public std::enable_shared_from_this<DFUPacket> {
public:
    static constexpr std::size_t kCapacity = packer::kFrameDataSize;

    static std::shared_ptr<DFUPacket> Create();

    // Copies at most kCapacity bytes and returns how many were taken.
    std::size_t SetData(const std::uint8_t* data, std::size_t count);
    const std::uint8_t* Data() const { return data_.data(); }
    std::size_t Count() const { return count_; }

    packer::Frame Pack() override;
    packer::PackedBytes Bytes() override { return {data_.data(), count_}; }

private:
    DFUPacket() : object::Object(object::kDFUPacket) {}

    std::array<std::uint8_t, kCapacity> data_{};
    std::size_t count_ = 0;
};

}  // namespace dfu
}  // namespace common
}  // namespace libs
