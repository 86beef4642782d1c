#pragma once

#include <cstddef>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "libs/voice/router_event.h"
#include "libs/voice/skill/skill_manager.h"
#include "libs/voice/speech/speech_engine.h"
#include "libs/voice/tts/tts_engine.h"

namespace libs {
namespace voice {

// Reads what the speech service sends back: reports the recognised text, runs the skill of a
// recognised intent (or takes the ready-made answers), reports the reply and has it spoken and
// the dialogue recorded; synthesised speech goes to the reply engine's player. Every problem with
// a message is reported as a failure text and the message is dropped; nothing is thrown.
class RouterImpl {
public:
    RouterImpl();
    // The skills act through this manager (tests).
    explicit RouterImpl(std::shared_ptr<skill::SkillManager> skills);

    void SetListener(std::weak_ptr<RouterEvent> listener);
    void SetSpeechEngine(std::weak_ptr<speech::SpeechEngine> speech);
    void SetTTSEngine(std::weak_ptr<tts::TTSEngine> tts);

    // One message, on the message-queue library's thread.
    void OnData(const char* data, std::size_t length);

private:
    void OnRecognition(const nlohmann::json& result);
    void OnSynthesis(const nlohmann::json& result);
    void Fail(const std::string& text);
    std::shared_ptr<RouterEvent> Listener() const { return listener_.lock(); }

    std::weak_ptr<RouterEvent> listener_;
    std::weak_ptr<speech::SpeechEngine> speech_;
    std::weak_ptr<tts::TTSEngine> tts_;
    std::shared_ptr<skill::SkillManager> skills_;
};

}  // namespace voice
}  // namespace libs
