/*
 * Joins the link, speech recognition, spoken replies and the router into one engine, and turns
 * their events into state reports through a single callback. Receiver packets go to the speech
 * engine and link data goes to the router. The link's state drives the rest: a connection starts
 * recognition, a disconnection stops recognition and speech. Initialize does the wiring before
 * use, and Shutdown closes the link before it stops the parts.
 */
#include "voice_engine_impl.h"

#include <exception>
#include <utility>

#include "libs/common/voice/packet_sbc.h"
#include "vorn/application/log_hook.h"

namespace libs {
namespace voice {

namespace {
constexpr const char* kLogName = "libs::voice::VoiceEngineImpl";
constexpr const char* kConnectedText = "语音引擎连接成功";
constexpr const char* kDisconnectedText = "语音引擎断开连接";
}  // namespace

RouterEvent::~RouterEvent() = default;

VoiceEngineImpl::VoiceEngineImpl(std::weak_ptr<common::receiver::ReceiverVoice> receiver,
                                 const VoiceEngine::Endpoints& endpoints)
    : connector_(std::make_shared<Connector>()),
      receiver_(std::move(receiver)),
      speech_(std::make_shared<speech::SpeechEngine>(connector_, endpoints.speechHost)),
      tts_(std::make_shared<tts::TTSEngine>(connector_, endpoints.feedbackUrl)),
      router_(std::make_shared<RouterImpl>()) {}

// The parts go in the reverse order of their making: the receiver reference before the link.
VoiceEngineImpl::~VoiceEngineImpl() {
    router_.reset();
    tts_.reset();
    speech_.reset();
    receiver_.reset();
    connector_.reset();
}

// Separate from the constructor because shared_from_this needs a shared_ptr that already owns the
// object. When the receiver is gone it returns false before anything is wired, and
// VoiceEngine::Create then returns null.
bool VoiceEngineImpl::Initialize() {
    const auto receiver = receiver_.lock();
    if (!receiver) {
        return false;
    }
    // The packets reach the worker's queue only while this engine lives.
    std::weak_ptr<speech::SpeechEngine> speech = speech_;
    receiver->SetCallback([speech](const std::shared_ptr<common::object::Object>& object) {
        // The receiver delivers a general object type; the cast gives null for anything but an SBC
        // packet, which is ignored.
        auto packet = std::dynamic_pointer_cast<const common::voice::PacketSBC>(object);
        if (!packet) {
            return;
        }
        // The lock keeps the engine alive for the length of the push, even if its owner lets go of
        // it meanwhile.
        if (auto engine = speech.lock()) {
            engine->Push(packet);
        }
    });
    connector_->SetListener(std::static_pointer_cast<ConnectorEvent>(shared_from_this()));
    speech_->SetListener(std::static_pointer_cast<speech::RecognitionEvent>(shared_from_this()));
    router_->SetListener(std::static_pointer_cast<RouterEvent>(shared_from_this()));
    router_->SetSpeechEngine(speech_);
    router_->SetTTSEngine(tts_);
    return true;
}

void VoiceEngineImpl::SetStateCallback(VoiceEngine::StateCallback callback) {
    callback_ = std::move(callback);
}

void VoiceEngineImpl::Stop() {
    speech_->Stop();
    tts_->Stop();
}

// The link first: once it has ended, no link event can start the worker again.
void VoiceEngineImpl::Shutdown() {
    connector_->Close();
    Stop();
}

// Passes one event to the callback, or drops it when none is set. The meaning of the text depends
// on the state: an id for CaptureStart and CaptureEnd, a message for the errors, the recognised
// words for AsrResult.
void VoiceEngineImpl::Report(State state, const std::string& text) {
    if (!callback_) {
        return;
    }
    // The reports run on the link's and the worker's threads: nothing may escape them.
    try {
        // Pointer and length refer to the caller's string, which may end after this call; a
        // callback that needs the text later must copy it.
        callback_(state, text.data(), text.size());
    } catch (const std::exception& error) {
        VORN_HOOK_LOG(kLogName, Vorn::LogError)
            << "state " << state << " report threw: " << error.what();
    } catch (...) {
        VORN_HOOK_LOG(kLogName, Vorn::LogError) << "state " << state << " report threw";
    }
}

void VoiceEngineImpl::OnConnected() {
    // Reported before the worker starts, so the connected state comes ahead of the capture reports
    // of this connection.
    Report(EngineConnected, kConnectedText);
    speech_->Start();
}

void VoiceEngineImpl::OnDisconnected(const std::string& reason) {
    VORN_HOOK_LOG(kLogName, Vorn::LogInfo) << "link down: " << reason;
    Report(EngineDisconnected, kDisconnectedText);
    // The stop is not final: the next OnConnected starts the speech engine again, while stopping
    // the replies drops audio that is still queued.
    speech_->Stop();
    tts_->Stop();
}

void VoiceEngineImpl::OnData(const char* data, std::size_t length) {
    router_->OnData(data, length);
}

// The id is dropped, so a CaptureError report cannot be matched to its utterance by the callback.
void VoiceEngineImpl::OnRecognizeError(const std::string&, const std::string& message) {
    Report(CaptureError, message);
}

void VoiceEngineImpl::OnRecognizeStart(const std::string& id) {
    Report(CaptureStart, id);
}

void VoiceEngineImpl::OnRecognizeEnd(const std::string& id) {
    Report(CaptureEnd, id);
}

void VoiceEngineImpl::OnRouteError(const std::string& text) {
    Report(SpeechError, text);
}

void VoiceEngineImpl::OnAsrResult(const std::string& text) {
    Report(AsrResult, text);
}

void VoiceEngineImpl::OnNlpResult(const std::string& reply, const std::string&) {
    Report(NlpResult, reply);
}

}  // namespace voice
}  // namespace libs
