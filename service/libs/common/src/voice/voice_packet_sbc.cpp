/*
 * Turns one received input into either an end-of-speech mark or a block of audio copied into the
 * packet itself. A packet can be parsed again, each accepted input replacing the end flag and
 * audio length of the one before.
 */
#include "libs/common/voice/voice_packet_sbc.h"

#include <algorithm>
#include <chrono>

#include "libs/common/parser/parse_input.h"

namespace libs {
namespace common {
namespace voice {

namespace {

constexpr std::uint8_t kEndMarker[] = {0x11, 0x22, 0x33, 0x44};
constexpr std::size_t kAudioFirstDataByte = 2;

bool IsEndMarker(const parser::ParseInput& in) {
    if (!in.HasData(sizeof kEndMarker)) {
        return false;
    }
    return std::equal(std::begin(kEndMarker), std::end(kEndMarker), in.DataPointer(0));
}

}  // namespace

std::shared_ptr<VoicePacketSBC> VoicePacketSBC::Create() {
    return std::shared_ptr<VoicePacketSBC>(new VoicePacketSBC());
}

std::shared_ptr<object::Object> VoicePacketSBC::Parse(const std::uint8_t* input,
                                                      std::size_t length) {
    // Steady clock time does not jump with the wall clock, so it suits intervals between packets,
    // not dates.
    arrivalTime_ = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count();
    parser::ParseInput in(input, length);
    // Tested before the audio length, because an end marker may come with only its four bytes.
    if (IsEndMarker(in)) {
        end_ = true;
        audioLength_ = 0;
        return shared_from_this();
    }
    if (!in.HasData(kAudioFirstDataByte + kAudioSize)) {
        return nullptr;
    }
    end_ = false;
    const std::uint8_t* audio = in.DataPointer(kAudioFirstDataByte);
    std::copy(audio, audio + kAudioSize, audio_.begin());
    audioLength_ = kAudioSize;
    return shared_from_this();
}

}  // namespace voice
}  // namespace common
}  // namespace libs
