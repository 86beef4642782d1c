#pragma once

// The voice road: the pen simulator's voice reports through the stand-in hidapi library, the
// dongle transport and the switcher to a voice receiver, whose packets feed the speech engine;
// the connector links to a private broker where the fake speech service records the messages,
// and the request ids come from the HTTPS rig. Shared by the road test and bench/voice.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "libs/common/receiver/typed_receivers.h"
#include "libs/voice/connector.h"
#include "libs/voice/speech/speech_engine.h"
#include "pen_road_rig.h"
#include "vorn/speech_service/fake_speech_service.h"
#include "vorn/speech_service/mosquitto_broker.h"
#include "vorn/update_server/update_server_rig.h"

namespace app {
namespace testing {

class VoiceRoadRig {
public:
    // `clock` is the speech engine's; empty for the steady clock.
    explicit VoiceRoadRig(libs::voice::speech::SpeechEngine::Clock clock = {});
    ~VoiceRoadRig();

    // Links the connector, starts the engine and the road, and connects a QX2 pen on the
    // external dongle; false when any of it does not come up.
    bool Start();
    // Answers the request-id endpoint with this body from now on.
    void AnswerRequestId(const std::string& body);

    PenRoadRig& Road() { return road_; }
    Vorn::Testing::FakeSpeechService& Service() { return *service_; }
    Vorn::Testing::UpdateServerRig& Https() { return https_; }
    // Voice packets the receiver has handed to the speech engine so far.
    int Delivered() const { return delivered_.load(); }

private:
    class LinkWatch;

    PenRoadRig road_;
    Vorn::Testing::MosquittoBroker broker_;
    std::unique_ptr<Vorn::Testing::FakeSpeechService> service_;
    Vorn::Testing::UpdateServerRig https_;
    std::shared_ptr<libs::voice::Connector> connector_;
    std::shared_ptr<LinkWatch> watch_;
    std::unique_ptr<libs::voice::speech::SpeechEngine> engine_;
    std::shared_ptr<libs::common::receiver::ReceiverVoice> receiver_;
    std::atomic<int> delivered_{0};
};

}  // namespace testing
}  // namespace app
