#pragma once

#include <cstdint>
#include <memory>

#include "libs/common/pen/pen_message.h"

namespace libs {
namespace common {
namespace pen {

// Battery request 0x20 / 0x02 and its reply, the charge in percent.
class PenBattery : public PenMessage, public std::enable_shared_from_this<PenBattery> {
public:
    static std::shared_ptr<PenBattery> Create();

    // Rejects a length byte of 0 and a length byte that claims more data than the input holds.
    std::shared_ptr<object::Object> Parse(const std::uint8_t* input, std::size_t length) override;
    packer::Frame Pack() override;

    std::uint8_t percentage() const { return percentage_; }

private:
    PenBattery() : PenMessage(object::kPenBattery) {}

    std::uint8_t percentage_ = 0;
};

}  // namespace pen
}  // namespace common
}  // namespace libs
