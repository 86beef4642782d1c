#pragma once

#include <memory>
#include <string>

#include "libs/voice/connector.h"
#include "libs/voice/router_event.h"
#include "libs/voice/speech/recognition_event.h"
#include "libs/voice/speech/speech_engine.h"
#include "libs/voice/tts/tts_engine.h"
#include "libs/voice/voice_engine.h"
#include "router/router_impl.h"

namespace libs {
namespace voice {

// Listens to the link, the recognition worker and the router and turns their events into the
// owner's states. It owns every part; the parts call back through weak references only.
class VoiceEngineImpl : public ConnectorEvent,
                        public speech::RecognitionEvent,
                        public RouterEvent,
                        public std::enable_shared_from_this<VoiceEngineImpl> {
public:
    VoiceEngineImpl(std::weak_ptr<common::receiver::ReceiverVoice> receiver,
                    const VoiceEngine::Endpoints& endpoints);
    ~VoiceEngineImpl() override;

    // Ties the parts together; false when the receiver is gone.
    bool Initialize();
    void SetStateCallback(VoiceEngine::StateCallback callback);
    std::shared_ptr<Connector> GetConnector() const { return connector_; }
    void Stop();
    // Ends the link (waiting for a report in progress on its thread), then stops the worker and
    // the playback.
    void Shutdown();

    void OnConnected() override;
    void OnDisconnected(const std::string& reason) override;
    void OnData(const char* data, std::size_t length) override;

    void OnRecognizeError(const std::string& id, const std::string& message) override;
    void OnRecognizeStart(const std::string& id) override;
    void OnRecognizeProcess(const std::string& id) override {}
    void OnRecognizeEnd(const std::string& id) override;
    void OnVoiceData(const std::string&, const std::uint8_t*, std::size_t) override {}
    void OnDecodedData(const std::string&, const std::uint8_t*, std::size_t) override {}

    void OnRouteError(const std::string& text) override;
    void OnAsrResult(const std::string& text) override;
    void OnNlpResult(const std::string& reply, const std::string& detail) override;

private:
    void Report(State state, const std::string& text);

    VoiceEngine::StateCallback callback_;
    std::shared_ptr<Connector> connector_;
    std::weak_ptr<common::receiver::ReceiverVoice> receiver_;
    std::shared_ptr<speech::SpeechEngine> speech_;
    std::shared_ptr<tts::TTSEngine> tts_;
    std::shared_ptr<RouterImpl> router_;
};

}  // namespace voice
}  // namespace libs
