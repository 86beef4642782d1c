#pragma once

#include <memory>

#include "libs/common/pen/pen_message.h"

namespace libs {
namespace common {
namespace pen {

// The QX1 function key, clicked (data 02 00 ...) or held (data 02 02 ...), on command 0x24.
// Both accept every reply and read nothing from it.
class PenQX1FuncClick : public PenMessage, public std::enable_shared_from_this<PenQX1FuncClick> {
public:
    static std::shared_ptr<PenQX1FuncClick> Create();

    std::shared_ptr<object::Object> Parse(const std::uint8_t* input, std::size_t length) override;
    packer::Frame Pack() override;
    packer::PackedBytes Bytes() override { return FrameBytes(); }

private:
    PenQX1FuncClick() : PenMessage(object::kPenQX1FuncClick) {}
};

class PenQX1FuncPress : public PenMessage, public std::enable_shared_from_this<PenQX1FuncPress> {
public:
    static std::shared_ptr<PenQX1FuncPress> Create();

    std::shared_ptr<object::Object> Parse(const std::uint8_t* input, std::size_t length) override;
    packer::Frame Pack() override;
    packer::PackedBytes Bytes() override { return FrameBytes(); }

private:
    PenQX1FuncPress() : PenMessage(object::kPenQX1FuncPress) {}
};

}  // namespace pen
}  // namespace common
}  // namespace libs
