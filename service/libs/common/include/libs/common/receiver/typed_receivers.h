#pragma once

#include <cstddef>
#include <cstdint>

#include "libs/common/receiver/receiver.h"

namespace libs {
namespace common {
namespace receiver {

// Pen-state replies: sub-command 1 connection, 3 battery, 5 version.
class ReceiverPen : public Receiver {
public:
    void Receive(const std::uint8_t* payload, std::size_t length) override;
    Type GetType() const override { return Type::Pen; }
};

// The QX1 function key: data 02 00 is a click, data 02 02 a press.
class ReceiverButton : public Receiver {
public:
    void Receive(const std::uint8_t* payload, std::size_t length) override;
    Type GetType() const override { return Type::Button; }
};

// DFU control-point responses: sub-command 1.
class ReceiverDFU : public Receiver {
public:
    void Receive(const std::uint8_t* payload, std::size_t length) override;
    Type GetType() const override { return Type::Dfu; }
};

// Microphone audio: sub-command 0.
class ReceiverVoice : public Receiver {
public:
    void Receive(const std::uint8_t* payload, std::size_t length) override;
    Type GetType() const override { return Type::Voice; }
};

}  // namespace receiver
}  // namespace common
}  // namespace libs
