#pragma once

#include <cstdint>
#include <string>

#include "libs/voice/speech/dialogue_info.h"

namespace libs {
namespace voice {
namespace tts {

// The speech service's message asking for `text` to be spoken for the utterance `requestId`.
std::string SynthesisRequest(std::int32_t requestId, const std::string& text);

// The record of one dialogue for the speech service. Text that is not UTF-8 is carried with
// replacement characters rather than refused.
std::string DialogueRecord(const speech::DialogueInfo& dialogue, const std::string& deviceId,
                           int voiceType, const std::string& asr, const std::string& reply);

}  // namespace tts
}  // namespace voice
}  // namespace libs
