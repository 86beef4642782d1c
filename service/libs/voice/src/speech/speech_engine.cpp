/*
 * Forwards the public engine calls to SpeechEngineImpl, where the rules on threads and locking are
 * kept. The constructor without a clock supplies a steady one; the other takes the caller's.
 */
#include "libs/voice/speech/speech_engine.h"

#include <chrono>
#include <utility>

#include "speech_engine_impl.h"

namespace libs {
namespace voice {
namespace speech {
namespace {

std::int64_t SteadyNowNs() {
    // A steady clock does not jump when the system time is set, which matters because the packet
    // queue compares differences of these values with its one-second window, also in nanoseconds.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

RecognitionEvent::~RecognitionEvent() = default;

SpeechEngine::SpeechEngine(std::weak_ptr<Connector> connector, std::string speechHost)
    : SpeechEngine(std::move(connector), std::move(speechHost), &SteadyNowNs) {}

SpeechEngine::SpeechEngine(std::weak_ptr<Connector> connector, std::string speechHost, Clock clock)
    : impl_(std::make_unique<SpeechEngineImpl>(std::move(connector), std::move(speechHost),
                                               std::move(clock))) {}

// Destroying the implementation stops the worker, so a Stop beforehand is not required.
SpeechEngine::~SpeechEngine() = default;

void SpeechEngine::Start() {
    impl_->Start();
}

void SpeechEngine::Stop() {
    impl_->Stop();
}

void SpeechEngine::Push(const std::shared_ptr<const common::voice::PacketSBC>& packet) {
    impl_->Push(packet);
}

void SpeechEngine::SetListener(std::weak_ptr<RecognitionEvent> listener) {
    impl_->SetListener(std::move(listener));
}

std::optional<DialogueInfo> SpeechEngine::GetDialogue(std::int32_t requestId) const {
    return impl_->GetDialogue(requestId);
}

}  // namespace speech
}  // namespace voice
}  // namespace libs
