/*
 * Runs the spoken reply to a dialogue: Speak makes the dialogue current, sends the synthesis
 * request and then posts the dialogue's record. The audio comes back later through
 * OnSynthesisResult, which looks up the dialogue and player kept here. One mutex guards both, and
 * calls into the player are made outside it.
 */
#include "libs/voice/tts/tts_engine.h"

#include <mutex>

#include "libs/voice/connector.h"
#include "libs/voice/tts/tts_player.h"
#include "tts/tts_engine_impl.h"
#include "tts/tts_messages.h"
#include "vorn/application/log_hook.h"

namespace libs {
namespace voice {
namespace tts {
namespace {

TTSEngine::RequestSender SendThrough(std::weak_ptr<Connector> connector) {
    // Holds the connector weakly, so the engine does not keep the link alive; once the connector
    // is gone, a request returns false.
    return [connector = std::move(connector)](const std::string& request) {
        const auto live = connector.lock();
        return live && live->SendData(request);
    };
}

}  // namespace

TTSEngine::TTSEngine(std::weak_ptr<Connector> connector, std::string feedbackUrl)
    : TTSEngine(SendThrough(std::move(connector)), std::move(feedbackUrl)) {}

TTSEngine::TTSEngine(RequestSender sendRequest, std::string feedbackUrl)
    : impl_(std::make_shared<Impl>(std::move(sendRequest), std::move(feedbackUrl))) {}

TTSEngine::~TTSEngine() {
    Stop();
}

bool TTSEngine::Speak(const speech::DialogueInfo& dialogue, int voiceType, const std::string& asr,
                      const std::string& reply) {
    // Must come before the request: pieces of the answer are accepted only when their id matches
    // the current dialogue.
    impl_->BeginDialogue(dialogue);
    if (!impl_->sendRequest(SynthesisRequest(dialogue.requestId, reply))) {
        VORN_HOOK_LOG("libs::voice::tts::TTSEngine", Vorn::LogFailure)
            << "the synthesis request for " << dialogue.requestId << " was not sent";
        return false;
    }
    // False from here means that the record failed; the synthesis request has already gone out,
    // and its reply can still be played.
    return PostDialogueRecord(impl_->feedbackUrl,
                              DialogueRecord(dialogue, impl_->deviceId, voiceType, asr, reply));
}

void TTSEngine::Stop() {
    if (const auto player = GetPlayer()) {
        player->Stop();
    }
}

std::optional<speech::DialogueInfo> TTSEngine::GetDialogue(std::int32_t requestId) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->dialogue.requestId != requestId) {
        return std::nullopt;
    }
    return impl_->dialogue;
}

std::shared_ptr<TTSPlayer> TTSEngine::GetPlayer() const {
    // Returns a shared copy, so the player stays alive for the caller after the lock is released.
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->player;
}

TTSEngine::Impl::Impl(RequestSender send, std::string url)
    : sendRequest(std::move(send)), feedbackUrl(std::move(url)) {}

void TTSEngine::Impl::BeginDialogue(const speech::DialogueInfo& next) {
    std::shared_ptr<TTSPlayer> previous;
    {
        std::lock_guard<std::mutex> lock(mutex);
        dialogue = next;
        if (!player) {
            // One player serves every later reply too.
            player = std::make_shared<TTSPlayer>(next.requestId);
        } else if (!player->IsFor(next.requestId)) {
            previous = player;
        }
    }
    // Stopped after the lock is released, since the stop can wait seconds for the sound helper and
    // would hold up GetDialogue and GetPlayer meanwhile.
    if (previous) {
        previous->Stop();
    }
}

}  // namespace tts
}  // namespace voice
}  // namespace libs
