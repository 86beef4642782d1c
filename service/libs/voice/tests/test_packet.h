/*
 * Builds packets for the speech tests by filling the inherited fields directly, then hands them
 * out as shared pointers to const, so nothing changes after construction.
 */
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "libs/common/voice/packet_sbc.h"

namespace libs::voice::speech::testing {

// A packet as the pen parser makes it, with the arrival time the test chooses.
class TestPacket : public common::voice::PacketSBC {
public:
    // Audio beyond kAudioSize is cut off; an end packet gets length 0 and copies nothing, whatever
    // audio is passed.
    TestPacket(bool end, const std::vector<std::uint8_t>& audio, std::int64_t arrivalNs) {
        end_ = end;
        audioLength_ = end ? 0 : std::min(audio.size(), kAudioSize);
        std::copy(audio.begin(), audio.begin() + static_cast<long>(audioLength_), audio_.begin());
        arrivalTime_ = arrivalNs;
    }
};

// With the default empty audio the length is 0, yet end_ stays false, so this is still no end
// marker.
inline std::shared_ptr<const common::voice::PacketSBC> AudioPacket(
    std::int64_t arrivalNs, const std::vector<std::uint8_t>& audio = {}) {
    return std::make_shared<TestPacket>(false, audio, arrivalNs);
}

inline std::shared_ptr<const common::voice::PacketSBC> EndPacket(std::int64_t arrivalNs) {
    return std::make_shared<TestPacket>(true, std::vector<std::uint8_t>{}, arrivalNs);
}

}  // namespace libs::voice::speech::testing
