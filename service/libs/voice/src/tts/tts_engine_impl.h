#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "libs/voice/tts/tts_engine.h"

namespace libs {
namespace voice {
namespace tts {

class TTSEngine::Impl {
public:
    Impl(RequestSender send, std::string url);

    // Makes `next` the current dialogue and has the player ready for its reply: made for the
    // first dialogue, stopped when it still plays an earlier reply.
    void BeginDialogue(const speech::DialogueInfo& next);

    const RequestSender sendRequest;
    const std::string deviceId = "00:00:00:00";
    const std::string feedbackUrl;

    mutable std::mutex mutex;  // the dialogue and the player
    speech::DialogueInfo dialogue;
    std::shared_ptr<TTSPlayer> player;
};

}  // namespace tts
}  // namespace voice
}  // namespace libs
