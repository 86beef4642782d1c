/*
 * Extends the pen rig with a speech engine, a broker link and an HTTPS server for request ids.
 * Voice packets travel from the simulated dongle to receiver_, whose callback counts them and
 * pushes them into the engine. The constructor does the wiring, and Start brings the parts up in
 * dependency order, ending with a connected pen.
 */
#include "voice_road_rig.h"

#include <chrono>

#include "vorn/http_client/http_client.h"
#include "vorn/test_support/eventually.h"

namespace app {
namespace testing {

namespace {
constexpr const char* kRequestIdPath = "/tavik-orv-speech-server/voice/v1/requestId";
}  // namespace

// Notes the link coming up, as the voice engine would before it starts the speech worker.
class VoiceRoadRig::LinkWatch : public libs::voice::ConnectorEvent {
public:
    // The flag is atomic because Start polls it while the connector's callbacks may run on another
    // thread.
    void OnConnected() override { up = true; }
    void OnDisconnected(const std::string&) override { up = false; }
    void OnData(const char*, std::size_t) override {}
    std::atomic<bool> up{false};
};

// Members initialize in declaration order, which the list relies on: service_ needs the broker's
// port, and engine_ needs connector_ and https_. An empty clock selects the engine constructor
// that takes none.
VoiceRoadRig::VoiceRoadRig(libs::voice::speech::SpeechEngine::Clock clock)
    : service_(std::make_unique<Vorn::Testing::FakeSpeechService>(broker_.Port())),
      connector_(std::make_shared<libs::voice::Connector>()),
      watch_(std::make_shared<LinkWatch>()),
      engine_(clock ? std::make_unique<libs::voice::speech::SpeechEngine>(
                          connector_, https_.HttpsHost(), std::move(clock))
                    : std::make_unique<libs::voice::speech::SpeechEngine>(connector_,
                                                                          https_.HttpsHost())),
      receiver_(std::make_shared<libs::common::receiver::ReceiverVoice>()) {
    Quenby::SetAdditionalCaFile(https_.CaFile());
    connector_->SetListener(watch_);
    libs::voice::speech::SpeechEngine* engine = engine_.get();
    receiver_->SetCallback([this,
                            engine](const std::shared_ptr<libs::common::object::Object>& object) {
        // Objects of other types fail the cast and are neither counted nor pushed. Counting comes
        // before Push, so a packet's effects in the engine cannot be seen before Delivered
        // includes it.
        if (auto packet = std::dynamic_pointer_cast<const libs::common::voice::PacketSBC>(object)) {
            ++delivered_;
            engine->Push(packet);
        }
    });
    road_.AddReceiver(libs::common::receiver::Receiver::Type::Voice, receiver_);
}

VoiceRoadRig::~VoiceRoadRig() {
    engine_->Stop();
    // The additional CA file is a process-wide setting, so it is cleared for whatever test runs
    // next.
    Quenby::SetAdditionalCaFile("");
}

void VoiceRoadRig::AnswerRequestId(const std::string& body) {
    https_.Route(kRequestIdPath, Vorn::Testing::RigAnswer::Text(200, body));
}

bool VoiceRoadRig::Start() {
    // A successful Init is not taken as a live link; the engine starts only once the watch has
    // seen OnConnected.
    if (!connector_->Init(broker_.Host(), "00000000000000000000000000000001") ||
        !Vorn::Testing::Eventually([this] { return watch_->up.load(); })) {
        return false;
    }
    engine_->Start();
    if (!road_.Start()) {
        return false;
    }
    pen_simulator::PenProfile profile;
    profile.model = pen_simulator::PenModel::QX2;
    // The pen is attached before its dongle appears, so it is already there when the service first
    // asks. A QX2 reports "from" 0 and a QX1 reports 1, so changing the model means changing the
    // awaited push too.
    road_.Simulator().AttachPen(pen_simulator::Dongle::External, profile);
    road_.Simulator().Present(pen_simulator::Dongle::External);
    return road_.AwaitPush("/connectState", R"({"from":0,"state":"connect"})");
}

}  // namespace testing
}  // namespace app
