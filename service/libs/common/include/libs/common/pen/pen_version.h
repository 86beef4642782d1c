#pragma once

#include <memory>
#include <string>

#include "libs/common/pen/pen_message.h"

namespace libs {
namespace common {
namespace pen {

// Firmware version request 0x20 / 0x04 and its reply; bytes 1, 4, 2 read as "1.4.2.0".
class PenVersion : public PenMessage, public std::enable_shared_from_this<PenVersion> {
public:
    static std::shared_ptr<PenVersion> Create();

    // Rejects a length byte below 3 and a length byte that claims more data than the input holds.
    std::shared_ptr<object::Object> Parse(const std::uint8_t* input, std::size_t length) override;
    packer::Frame Pack() override;
    packer::PackedBytes Bytes() override { return FrameBytes(); }

    const std::string& version() const { return version_; }

private:
    PenVersion() : PenMessage(object::kPenVersion) {}

    std::string version_;
};

}  // namespace pen
}  // namespace common
}  // namespace libs
