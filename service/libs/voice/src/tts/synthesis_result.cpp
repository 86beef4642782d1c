/*
 * Takes one synthesised piece of a reply from the speech service and has it played. The JSON is
 * checked and its audio decoded, then the piece must match the current dialogue before it is
 * queued on the player. The result is inverted from a success flag: nothing means the piece was
 * played, a string is the error text to show.
 */
#include <nlohmann/json.hpp>

#include "libs/voice/tts/tts_engine.h"
#include "libs/voice/tts/tts_player.h"
#include "speech/request_id.h"
#include "vorn/string/base64_decrypt.h"

namespace libs {
namespace voice {
namespace tts {
namespace {

constexpr const char* kMalformed = "语音合成数据异常";
constexpr const char* kOtherDialogue = "语音合成会话无效";
constexpr const char* kNoPlayer = "语音合成播放器不存在";
constexpr const char* kCannotPlay = "语音合成播放器播放失败";

struct SynthesisPiece {
    std::int32_t requestId = 0;
    std::string pcm;
};

// Every member present and of its type; nothing otherwise.
std::optional<SynthesisPiece> ReadPiece(const nlohmann::json& data) {
    if (!data.is_object()) {
        return std::nullopt;
    }
    const auto id = data.find("id");
    const auto text = data.find("text");
    const auto voice = data.find("voice");
    const auto finish = data.find("finish");
    // All four members are required, although text and finish are not used further; a message
    // without finish is refused as malformed.
    if (id == data.end() || text == data.end() || voice == data.end() || finish == data.end() ||
        !text->is_string() || !voice->is_string() || !finish->is_boolean()) {
        return std::nullopt;
    }
    const std::optional<std::int32_t> requestId = speech::RequestIdFromJson(*id);
    if (!requestId) {
        return std::nullopt;
    }
    // The decoded string holds raw sample bytes, which may include NUL, so it is handed on by data
    // and size.
    Vorn::Base64Decrypt decoder(voice->get_ref<const std::string&>());
    return SynthesisPiece{*requestId, decoder.GetString()};
}

}  // namespace

std::optional<std::string> TTSEngine::OnSynthesisResult(const nlohmann::json& data) {
    try {
        const std::optional<SynthesisPiece> piece = ReadPiece(data);
        if (!piece) {
            return kMalformed;
        }
        // Drops late pieces of an earlier reply: with dialogue 7 current, a piece for 6 finds no
        // dialogue and is refused before it reaches the player.
        if (!GetDialogue(piece->requestId)) {
            return kOtherDialogue;
        }
        const std::shared_ptr<TTSPlayer> player = GetPlayer();
        if (!player) {
            return kNoPlayer;
        }
        player->Append(piece->pcm.data(), piece->pcm.size());
        if (!player->Play()) {
            return kCannotPlay;
        }
        return std::nullopt;
    } catch (const std::exception&) {
        // Only memory can run out here; the piece is not played.
        return kCannotPlay;
    }
}

}  // namespace tts
}  // namespace voice
}  // namespace libs
