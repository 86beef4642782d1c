#include "libs/voice/voice_engine.h"

#include <utility>

#include "voice_engine_impl.h"

namespace libs {
namespace voice {

std::shared_ptr<VoiceEngine> VoiceEngine::Create(
    const std::weak_ptr<common::receiver::ReceiverVoice>& receiver, const Endpoints& endpoints) {
    auto impl = std::make_shared<VoiceEngineImpl>(receiver, endpoints);
    if (!impl->Initialize()) {
        return nullptr;
    }
    return std::shared_ptr<VoiceEngine>(new VoiceEngine(std::move(impl)));
}

VoiceEngine::VoiceEngine(std::shared_ptr<VoiceEngineImpl> impl) : impl_(std::move(impl)) {}

// After Shutdown neither the worker nor the link's thread holds the implementation, so it is
// destroyed here, on the releasing thread.
VoiceEngine::~VoiceEngine() {
    impl_->Shutdown();
}

void VoiceEngine::SetStateCallback(StateCallback callback) {
    impl_->SetStateCallback(std::move(callback));
}

std::shared_ptr<Connector> VoiceEngine::GetConnector() const {
    return impl_->GetConnector();
}

void VoiceEngine::Stop() {
    impl_->Stop();
}

}  // namespace voice
}  // namespace libs
