#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "libs/voice/speech/dialogue_info.h"

namespace libs {
namespace voice {

class Connector;

namespace tts {

class TTSPlayer;

// Has the assistant's replies spoken and records each dialogue with the speech service: Speak
// asks the service to synthesise a reply and posts the dialogue record; the synthesised audio
// comes back as synthesis results, which are played in the order they arrive.
class TTSEngine {
public:
    // Sends one synthesis request; true when it was taken.
    using RequestSender = std::function<bool(const std::string& request)>;

    // Voice types of the dialogue record.
    static constexpr int kAnswerVoice = 0;  // a ready-made answer of the service
    static constexpr int kIntentVoice = 1;  // the answer of a skill

    // Requests go through the connector while it exists; records are posted to `feedbackUrl`
    // (the setting VOICE.FEEDBACKURL).
    TTSEngine(std::weak_ptr<Connector> connector, std::string feedbackUrl);
    // Requests go to `sendRequest` (tests).
    TTSEngine(RequestSender sendRequest, std::string feedbackUrl);
    ~TTSEngine();
    TTSEngine(const TTSEngine&) = delete;
    TTSEngine& operator=(const TTSEngine&) = delete;

    // Makes `dialogue` the current one (results for any other request id are refused from now
    // on), stops the playback of an earlier reply, asks for `reply` to be synthesised and, when
    // the request was taken, posts the dialogue record. True only when the record was posted.
    bool Speak(const speech::DialogueInfo& dialogue, int voiceType, const std::string& asr,
               const std::string& reply);
    // Stops the playback.
    void Stop();
    // The current dialogue when it has this request id.
    std::optional<speech::DialogueInfo> GetDialogue(std::int32_t requestId) const;
    // Empty until the first Speak.
    std::shared_ptr<TTSPlayer> GetPlayer() const;

    // Plays one synthesis result (the `data` object of a message of type 3). Returns the failure
    // text to report when it cannot be played, nothing when it plays. Never throws.
    std::optional<std::string> OnSynthesisResult(const nlohmann::json& data);

    class Impl;

private:
    std::shared_ptr<Impl> impl_;
};

// Posts one dialogue record (JSON text) to `url`, waiting at most 2 s. True when the server
// answered 200; failures are logged.
bool PostDialogueRecord(const std::string& url, const std::string& body);

}  // namespace tts
}  // namespace voice
}  // namespace libs
