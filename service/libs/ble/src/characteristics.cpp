/*
 * Shapes the values of the different characteristics into what the data callback expects. Framed
 * values are padded to a fixed size, general-control values lose their header and are sorted by
 * command, and connection states become a frame built here. A battery query feeds the value it
 * reads into the same path as a notification.
 */
#include "libs/ble/characteristics.h"

#include <algorithm>
#include <array>

#include "libs/ble/pen_names.h"
#include "vorn/application/log_hook.h"
#include "vorn/ble/ble_exception.h"

namespace libs {
namespace bluetooth {
namespace {

constexpr std::uint8_t kButtonCommand = 0x24;
constexpr std::uint8_t kPenCommand = 0x20;
// A general-control value starts AA BB CC and its command byte; the payload follows.
constexpr std::size_t kGeneralHeader = 4;

}  // namespace

void FramedCharacteristic::OnValue(const std::uint8_t* data, std::size_t length) {
    // Keeps the copy below inside the frame; kLongestFramedValue must not exceed kFrameSize minus
    // kFrameDataOffset.
    if (length > kLongestFramedValue) {
        VORN_HOOK_LOG("libs::bluetooth::FramedCharacteristic::OnValue", Vorn::LogFailure)
            << "[" << Name() << "] value of " << length << " bytes does not fit a frame; dropped";
        return;
    }
    // Zero-filled, so bytes the value does not reach are 0. The whole frame is delivered however
    // short the value is.
    std::array<std::uint8_t, kFrameSize> frame{};
    frame[0] = first_;
    if (carriesLength_)
        frame[1] = static_cast<std::uint8_t>(length);
    std::copy(data, data + length, frame.begin() + kFrameDataOffset);
    Deliver(frame.data(), frame.size(), type_);
}

bool CharacteristicBattery::Query() {
    if (!Library())
        return false;
    try {
        Vorn::Ble::Bytes value = Library()->Read();
        if (value.empty())
            return false;
        OnValue(value.data(), value.size());
    } catch (const Vorn::Ble::BleException& e) {
        VORN_HOOK_LOG("libs::bluetooth::CharacteristicBattery::Query", Vorn::LogFailure)
            << "[" << Name() << "] query failed. Exception : " << e.Message()
            << ", Debug : " << e.what();
        return false;
    }
    return true;
}

void CharacteristicGeneralControl::OnValue(const std::uint8_t* data, std::size_t length) {
    // Three bytes are dropped, as they hold no command; exactly four pass and deliver an empty
    // payload.
    if (length < kGeneralHeader)
        return;
    // For AA BB CC 24 01 02 the command is data[3], 0x24, and the two bytes 01 02 go out as
    // Button. Other commands than the two below are ignored.
    const std::uint8_t command = data[kGeneralHeader - 1];
    if (command == kButtonCommand) {
        Deliver(data + kGeneralHeader, length - kGeneralHeader, ReceiverType::Button);
    } else if (command == kPenCommand) {
        Deliver(data + kGeneralHeader, length - kGeneralHeader, ReceiverType::Pen);
    }
}

// Sent without response, so true does not mean that the pen has received the packet.
bool CharacteristicDfuPacket::Write(const std::uint8_t* data, std::size_t length) {
    return WriteWith(&Vorn::Ble::Characteristic::WriteWithoutResponse, data, length);
}

void CharacteristicConnection::SetDeviceName(const std::string& name) {
    std::lock_guard<std::mutex> guard(nameLock_);
    deviceName_ = name;
}

void CharacteristicConnection::OnValue(const std::uint8_t* data, std::size_t length) {
    if (length < 1)
        return;
    // For a connected pen, bytes 0, 3 and 11 are 1 and byte 10 holds the model; on a disconnection
    // byte 3 is 0. The remaining bytes stay 0.
    std::array<std::uint8_t, kFrameSize> frame{};
    frame[0] = 1;  // connection reply
    frame[3] = data[0];
    {
        // Released before Deliver, so the callback does not run with the name locked.
        std::lock_guard<std::mutex> guard(nameLock_);
        frame[10] = static_cast<std::uint8_t>(PenModelOf(deviceName_));
    }
    frame[11] = 1;  // the link is Bluetooth LE
    Deliver(frame.data(), frame.size(), ReceiverType::Pen);
}

}  // namespace bluetooth
}  // namespace libs
