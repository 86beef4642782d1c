// How each link carries the bootloader's requests and packets, checked before the bootloader
// sees them.
#include "pen_simulator/secure_dfu_target.h"

namespace pen_simulator {

namespace {

constexpr std::uint8_t kDfuCommand = 0x22;
constexpr std::uint8_t kControlRequest = 0x00;
constexpr std::uint8_t kDataPacket = 0x03;
// A dongle frame is 65 bytes: four fixed header bytes, the command at 4, the sub-command at 5, the
// length at 6, data from 8 to 63 and the checksum at 8 + 56 = 64.
constexpr std::size_t kDongleFrameSize = 65;
constexpr std::size_t kFrameCommand = 4;
constexpr std::size_t kFrameSubCommand = 5;
constexpr std::size_t kFrameLength = 6;
constexpr std::size_t kFrameData = 8;
constexpr std::size_t kDataArea = 56;
constexpr std::size_t kFrameChecksum = kFrameData + kDataArea;

// Adds command, sub-command, length and data bytes and keeps the low 8 bits. Request 06 01 under
// sub-command 0 gives 0x22 + 0 + 2 + 6 + 1 = 0x2B.
std::uint8_t FrameChecksum(std::uint8_t subCommand, const std::uint8_t* data, std::size_t n) {
    unsigned sum = kDfuCommand + subCommand + static_cast<unsigned>(n);
    for (std::size_t i = 0; i < n; ++i) {
        sum += data[i];
    }
    return static_cast<std::uint8_t>(sum);
}

// The length of a control request, told by its opcode; 0 for an opcode the bootloader lacks.
std::size_t RequestLength(std::uint8_t opcode) {
    switch (opcode) {
        case 0x01:
            return 6;
        case 0x02:
            return 3;
        case 0x03:
        case 0x04:
            return 1;
        case 0x06:
            return 2;
        default:
            return 0;
    }
}

// A count of 0 gives true, so a data area filled to its last byte passes.
bool AllZero(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> SecureDfuTarget::OnDongleFrame(const std::uint8_t* frame,
                                                                        std::size_t size) {
    if (frame == nullptr || size != kDongleFrameSize || frame[0] != 0x00 || frame[1] != 0xAA ||
        frame[2] != 0xBB || frame[3] != 0xCC || frame[kFrameCommand] != kDfuCommand) {
        NoteViolation("dongle frame of " + std::to_string(size) + " bytes without a DFU header");
        return std::nullopt;
    }
    const std::uint8_t sub = frame[kFrameSubCommand];
    const std::size_t n = frame[kFrameLength];
    const std::uint8_t* data = frame + kFrameData;
    // The length test has to come first: with n above 56, kDataArea - n would wrap to a huge count
    // and AllZero would read past the frame.
    if (n > kDataArea || !AllZero(data + n, kDataArea - n)) {
        NoteViolation("dongle frame with length " + std::to_string(n) + " and stray data");
        return std::nullopt;
    }
    if (FrameChecksum(sub, data, n) != frame[kFrameChecksum]) {
        NoteViolation("dongle frame checksum");
        return std::nullopt;
    }
    if (sub == kDataPacket) {
        // Data, Control and NoteViolation take the lock themselves, so it must not be held here. A
        // packet gets no response.
        Data(data, n);
        return std::nullopt;
    }
    if (sub != kControlRequest) {
        NoteViolation("dongle frame sub-command " + std::to_string(sub));
        return std::nullopt;
    }
    // The opcode is not checked on this link; Answer refuses an unknown one, or a wrong length,
    // with a result code.
    return Control(data, n);
}

std::optional<std::vector<std::uint8_t>> SecureDfuTarget::OnBleControlValue(
    const std::uint8_t* value, std::size_t size) {
    if (value == nullptr || size != kDataArea + 1) {
        NoteViolation("control value of " + std::to_string(size) + " bytes");
        return std::nullopt;
    }
    // This value has no length field, so the opcode gives the length. An unknown opcode ends here
    // as a violation without a response.
    const std::size_t n = RequestLength(value[0]);
    if (n == 0 || !AllZero(value + n, kDataArea - n)) {
        NoteViolation("control value with an unknown request or stray data");
        return std::nullopt;
    }
    // The checksum is the one a dongle frame with the same request would carry: 06 01 needs 0x2B
    // at index 56.
    if (FrameChecksum(kControlRequest, value, n) != value[kDataArea]) {
        NoteViolation("control value checksum");
        return std::nullopt;
    }
    return Control(value, n);
}

void SecureDfuTarget::OnBlePacketValue(const std::uint8_t* value, std::size_t size) {
    // There is no header or checksum here; size itself is the data length, 1 to 56.
    if (value == nullptr || size == 0 || size > kDataArea) {
        NoteViolation("packet value of " + std::to_string(size) + " bytes");
        return;
    }
    Data(value, size);
}

}  // namespace pen_simulator
