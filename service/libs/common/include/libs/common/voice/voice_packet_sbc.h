#pragma once

#include <memory>

#include "libs/common/object/object.h"
#include "libs/common/parser/parser.h"
#include "libs/common/voice/packet_sbc.h"

namespace libs {
namespace common {
namespace voice {

// A microphone packet from the pen (command 0x21). Data 11 22 33 44 marks the end of speech;
// otherwise data bytes 2 to 56 are the audio.
class VoicePacketSBC : public object::Object,
                       public parser::Parser,
                       public PacketSBC,
                       public std::enable_shared_from_this<VoicePacketSBC> {
public:
    static std::shared_ptr<VoicePacketSBC> Create();

    // Records the arrival time first. An end marker needs data bytes 0 to 3, audio needs data
    // bytes 2 to 56; an input too short for what it holds is rejected.
    std::shared_ptr<object::Object> Parse(const std::uint8_t* input, std::size_t length) override;

private:
    VoicePacketSBC() : object::Object(object::kVoicePacketSBC) {}
};

}  // namespace voice
}  // namespace common
}  // namespace libs
