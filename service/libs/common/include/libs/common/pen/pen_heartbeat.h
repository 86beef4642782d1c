#pragma once

#include <memory>

#include "libs/common/pen/pen_message.h"

namespace libs {
namespace common {
namespace pen {

// Heartbeat request 0x18 / 0x01; a reply carries nothing.
class PenHeartbeat : public PenMessage, public std::enable_shared_from_this<PenHeartbeat> {
public:
    static std::shared_ptr<PenHeartbeat> Create();

    std::shared_ptr<object::Object> Parse(const std::uint8_t* input, std::size_t length) override;
    packer::Frame Pack() override;

private:
    PenHeartbeat() : PenMessage(object::kPenHeartbeat) {}
};

}  // namespace pen
}  // namespace common
}  // namespace libs
