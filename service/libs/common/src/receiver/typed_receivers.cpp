/*
 * Chooses a message class from the leading bytes of a payload, then leaves parsing and delivery to
 * ParseAndDeliver. The pen, DFU and voice receivers go by the sub-command, the button receiver by
 * the first two data bytes. Payloads that are too short or carry another code are dropped
 * silently. A new message object is made for each payload parsed, so a callback may keep the one
 * it gets.
 */
#include "libs/common/receiver/typed_receivers.h"

#include "libs/common/dfu/dfu_response.h"
#include "libs/common/pen/pen_battery.h"
#include "libs/common/pen/pen_connection.h"
#include "libs/common/pen/pen_qx1_func.h"
#include "libs/common/pen/pen_version.h"
#include "libs/common/voice/voice_packet_sbc.h"

namespace libs {
namespace common {
namespace receiver {

namespace {

// Positions in a payload: sub-command, length, 0x00, data.
constexpr std::size_t kSubCommand = 0;
constexpr std::size_t kData = 3;

// Pen-state replies carry the request's sub-command + 1.
constexpr std::uint8_t kConnectionReply = 0x01;
// Answers the battery request 0x02, hence 0x03.
constexpr std::uint8_t kBatteryReply = 0x03;
constexpr std::uint8_t kVersionReply = 0x05;
constexpr std::uint8_t kDfuResponse = 0x01;
constexpr std::uint8_t kVoiceAudio = 0x00;
// Expected in data byte 0 of a button payload; the key's action follows in data byte 1.
constexpr std::uint8_t kFunctionKey = 0x02;
constexpr std::uint8_t kKeyClick = 0x00;
constexpr std::uint8_t kKeyPress = 0x02;

// The tests run left to right, so the byte is read only once it is known to exist.
bool HasSubCommand(const std::uint8_t* payload, std::size_t length, std::uint8_t subCommand) {
    return payload != nullptr && length > kSubCommand && payload[kSubCommand] == subCommand;
}

}  // namespace

void ReceiverPen::Receive(const std::uint8_t* payload, std::size_t length) {
    if (payload == nullptr || length <= kSubCommand) {
        return;
    }
    switch (payload[kSubCommand]) {
        case kConnectionReply:
            // The temporary shared_ptr lives until the call ends, which lets Parse use
            // shared_from_this().
            ParseAndDeliver(*pen::PenConnection::Create(), payload, length);
            break;
        case kBatteryReply:
            ParseAndDeliver(*pen::PenBattery::Create(), payload, length);
            break;
        case kVersionReply:
            ParseAndDeliver(*pen::PenVersion::Create(), payload, length);
            break;
        default:
            break;
    }
}

void ReceiverButton::Receive(const std::uint8_t* payload, std::size_t length) {
    // Data bytes 0 and 1 lie at positions 3 and 4, so at least five bytes are needed. The payload
    // 00 06 00 02 02 is a press, and with 00 as its last byte a click.
    if (payload == nullptr || length < kData + 2 || payload[kData] != kFunctionKey) {
        return;
    }
    if (payload[kData + 1] == kKeyClick) {
        ParseAndDeliver(*pen::PenQX1FuncClick::Create(), payload, length);
    } else if (payload[kData + 1] == kKeyPress) {
        // Any other action value matches neither branch and delivers nothing.
        ParseAndDeliver(*pen::PenQX1FuncPress::Create(), payload, length);
    }
}

void ReceiverDFU::Receive(const std::uint8_t* payload, std::size_t length) {
    if (HasSubCommand(payload, length, kDfuResponse)) {
        ParseAndDeliver(*dfu::DFUResponse::Create(), payload, length);
    }
}

void ReceiverVoice::Receive(const std::uint8_t* payload, std::size_t length) {
    if (HasSubCommand(payload, length, kVoiceAudio)) {
        ParseAndDeliver(*voice::VoicePacketSBC::Create(), payload, length);
    }
}

}  // namespace receiver
}  // namespace common
}  // namespace libs
