/*
 * Fills fixed-size frames with a command, a sub-command, up to kFrameDataSize data bytes and a
 * checksum.
 */
#include "libs/common/packer/packer.h"

#include <algorithm>

namespace libs {
namespace common {
namespace packer {

// The low byte of the sum of command, sub-command, length and data: 0x21, 0x02 and the single data
// byte 0xFF give 0x21 + 0x02 + 0x01 + 0xFF = 0x123, so 0x23.
std::uint8_t FrameChecksum(std::uint8_t command, std::uint8_t subCommand, const std::uint8_t* data,
                           std::size_t n) {
    unsigned sum = command + subCommand + static_cast<unsigned>(n);
    for (std::size_t i = 0; i < n; ++i) {
        sum += data[i];
    }
    return static_cast<std::uint8_t>(sum & 0xFF);
}

Frame EmptyFrame() {
    Frame frame{};
    // The header starts at index 1; byte 0 stays zero, and FrameBytes leaves it out.
    std::copy(std::begin(kFrameHeader), std::end(kFrameHeader), frame.begin() + 1);
    return frame;
}

Packer::~Packer() = default;

Frame Packer::PackFrame(std::uint8_t command, std::uint8_t subCommand, const std::uint8_t* data,
                        std::size_t n) {
    // Longer data is cut without notice, and the length byte and checksum then describe the cut
    // data.
    n = std::min(n, kFrameDataSize);
    frame_[kFrameCommand] = command;
    frame_[kFrameSubCommand] = subCommand;
    frame_[kFrameLength] = static_cast<std::uint8_t>(n);
    frame_[kFrameLength + 1] = 0x00;
    // The buffer is reused, so bytes of a longer earlier message must be cleared.
    std::fill(frame_.begin() + kFrameData, frame_.begin() + kFrameData + kFrameDataSize, 0x00);
    if (n > 0) {
        std::copy(data, data + n, frame_.begin() + kFrameData);
    }
    frame_[kFrameChecksum] = FrameChecksum(command, subCommand, data, n);
    return frame_;
}

PackedBytes Packer::FrameBytes() {
    Pack();
    return {frame_.data() + 1, kFrameSize - 1};
}

}  // namespace packer
}  // namespace common
}  // namespace libs
