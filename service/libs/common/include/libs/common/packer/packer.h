#pragma once

#include <cstddef>
#include <cstdint>

#include "libs/common/packer/frame.h"

namespace libs {
namespace common {
namespace packer {

// Bytes to write over Bluetooth LE; a null pointer means there is nothing to write there.
struct PackedBytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// An outgoing message: keeps its own frame and packs its request into it.
class Packer {
public:
    // Writes the request into the object's frame and returns a copy of the frame.
    virtual Frame Pack() = 0;
    // What to write over Bluetooth LE; by default nothing.
    virtual PackedBytes Bytes() { return {}; }
    virtual ~Packer();

protected:
    Packer() : frame_(EmptyFrame()) {}

    // Packs command, sub-command and the first n data bytes (at most 56; more are cut off) into
    // the frame, with the checksum, and returns a copy.
    Frame PackFrame(std::uint8_t command, std::uint8_t subCommand, const std::uint8_t* data,
                    std::size_t n);
    // Packs, then points at the frame from byte 1 on (64 bytes), valid while the object lives.
    PackedBytes FrameBytes();
    // The frame as last packed, valid while the object lives.
    const Frame& PackedFrame() const { return frame_; }

private:
    Frame frame_;
};

}  // namespace packer
}  // namespace common
}  // namespace libs
