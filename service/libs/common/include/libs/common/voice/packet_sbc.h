#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace libs {
namespace common {
namespace voice {

// One packet of the pen's mSBC microphone audio: an end flag, up to 55 audio bytes and the
// steady-clock time of its arrival in nanoseconds.
class PacketSBC {
public:
    static constexpr std::size_t kAudioSize = 55;

    bool IsEnd() const { return end_; }
    const std::uint8_t* Audio() const { return audio_.data(); }
    std::size_t AudioLength() const { return audioLength_; }
    std::int64_t ArrivalTime() const { return arrivalTime_; }

protected:
    bool end_ = false;
    std::array<std::uint8_t, kAudioSize> audio_{};
    std::size_t audioLength_ = 0;
    std::int64_t arrivalTime_ = 0;
};

}  // namespace voice
}  // namespace common
}  // namespace libs
