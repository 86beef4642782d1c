#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace libs {
namespace common {
namespace packer {

// The pen frame: report id 0x00, header AA BB CC, command, sub-command, data length n, 0x00, 56
// data bytes and a checksum.
constexpr std::size_t kFrameSize = 65;
constexpr std::size_t kFrameCommand = 4;
constexpr std::size_t kFrameSubCommand = 5;
constexpr std::size_t kFrameLength = 6;
constexpr std::size_t kFrameData = 8;
constexpr std::size_t kFrameDataSize = 56;
constexpr std::size_t kFrameChecksum = 64;
constexpr std::uint8_t kFrameHeader[3] = {0xAA, 0xBB, 0xCC};

using Frame = std::array<std::uint8_t, kFrameSize>;

// Command bytes of the pen link.
enum Command : std::uint8_t {
    kCommandHeartbeat = 0x18,
    kCommandPen = 0x20,
    kCommandVoice = 0x21,
    kCommandDfu = 0x22,
    kCommandButton = 0x24,
};

// (command + sub-command + n + the n data bytes) modulo 256.
std::uint8_t FrameChecksum(std::uint8_t command, std::uint8_t subCommand, const std::uint8_t* data,
                           std::size_t n);

// A frame preset to 00 AA BB CC followed by zeros.
Frame EmptyFrame();

}  // namespace packer
}  // namespace common
}  // namespace libs
