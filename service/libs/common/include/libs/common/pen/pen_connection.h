#pragma once

#include <memory>

#include "libs/common/pen/pen_message.h"

namespace libs {
namespace common {
namespace pen {

// Connection request 0x20 / 0x00 and its reply: whether a pen is connected, and over which link
// and of which model.
class PenConnection : public PenMessage, public std::enable_shared_from_this<PenConnection> {
public:
    enum State { kUnknown = 0, kDisconnected = 1, kConnected = 2 };
    // Bit 1: the link (0 USB dongle, 1 Bluetooth LE); bit 0: the model (1 QX1, 0 another).
    enum From { kNotParsed = -1, kQX2Dongle = 0, kQX1Dongle = 1, kQX2Ble = 2, kQX1Ble = 3 };

    static std::shared_ptr<PenConnection> Create();

    // Needs data bytes 0 to 8; a shorter input is rejected.
    std::shared_ptr<object::Object> Parse(const std::uint8_t* input, std::size_t length) override;
    packer::Frame Pack() override;

    int state() const { return state_; }
    int from() const { return from_; }

private:
    PenConnection() : PenMessage(object::kPenConnection) {}

    int state_ = kUnknown;
    int from_ = kNotParsed;
};

}  // namespace pen
}  // namespace common
}  // namespace libs
