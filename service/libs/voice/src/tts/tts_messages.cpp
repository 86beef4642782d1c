/*
 * Builds the JSON texts for the speech service: the synthesis request and the dialogue record.
 * Both go through Compact, so they share its handling of bad text.
 */
#include "tts/tts_messages.h"

#include <nlohmann/json.hpp>

namespace libs {
namespace voice {
namespace tts {
namespace {

constexpr int kSynthesisMessage = 3;

// Compact, and never throwing for text that is not UTF-8.
std::string Compact(const nlohmann::json& json) {
    // The indent of -1 gives a single line, and false leaves non-ASCII characters as UTF-8 instead
    // of escaping them.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string SynthesisRequest(std::int32_t requestId, const std::string& text) {
    // The empty option is spelled out as object(), because empty braces would not make a JSON
    // object.
    return Compact({{"messageType", kSynthesisMessage},
                    {"data", {{"id", requestId}, {"text", text}}},
                    {"option", nlohmann::json::object()}});
}

std::string DialogueRecord(const speech::DialogueInfo& dialogue, const std::string& deviceId,
                           int voiceType, const std::string& asr, const std::string& reply) {
    return Compact({{"dialogueUid", dialogue.dialogueUid},
                    {"deviceId", deviceId},
                    {"voiceType", voiceType},
                    {"voiceDuration", dialogue.voiceDuration},
                    {"asr", asr},
                    {"reply", reply}});
}

}  // namespace tts
}  // namespace voice
}  // namespace libs
