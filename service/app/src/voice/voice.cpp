/*
 * Starts and stops the voice engine with the QX2 pen's connection and turns the engine's reports
 * into overlay pushes. Reports pass through OnEngineState, which drops those of an engine no
 * longer current, to HandleState, which moves the overlay's state, timers and messages together.
 * Engine reports, timer tasks and engine stops run on different threads and meet at overlayMutex_.
 * The engine pointer has its own mutex, and the two are not held at the same time.
 */
#include "voice/voice.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "libs/common/pen/pen_connection.h"
#include "libs/voice/voice_engine.h"
#include "receiver/local_interface.h"
#include "vorn/application/log_hook.h"
#include "vorn/config/configuration.h"
#include "vorn/volume/sound_helper.h"

namespace app {
namespace voice {

namespace {

using libs::common::pen::PenConnection;
using VoiceState = libs::voice::State;

constexpr const char* kLogName = "app::voice::Voice";
constexpr const char* kLinkLostText = "语音引擎断开连接，请确认网络环境后重试";
constexpr const char* kCaptureFailedText = "语音采集出现异常, 请重新连接设备后重试";

// The status member of "/voice/message".
enum Status : int { kListening = 0, kRecognised = 1, kAnswered = 2, kFailed = 3 };

bool IsQX2(int from) {
    return from == PenConnection::kQX2Dongle || from == PenConnection::kQX2Ble;
}

}  // namespace

Voice::Voice(std::shared_ptr<receiver::LocalInterface> local)
    : Voice(std::move(local), std::make_unique<RelativeOverlayTimer>()) {}

Voice::Voice(std::shared_ptr<receiver::LocalInterface> local, std::unique_ptr<OverlayTimer> timer)
    : voice_(std::make_shared<libs::common::receiver::ReceiverVoice>()),
      pen_(std::make_shared<libs::common::receiver::ReceiverPen>()),
      local_(std::move(local)),
      timer_(std::move(timer)) {
    pen_->SetCallback([this](const std::shared_ptr<libs::common::object::Object>& object) {
        OnPenConnection(object);
    });
}

// The engine goes first: its reports use the timer.
Voice::~Voice() {
    StopVoiceEngine();
    // The tasks use this object's mutex and flag, so the timer goes while those still exist.
    timer_.reset();
}

bool Voice::Initialize(Vorn::Configuration& configuration) {
    configuration_ = &configuration;
    return true;
}

void Voice::Stop() {
    {
        // The scope ends before StopVoiceEngine, which locks the same non-recursive mutex.
        std::lock_guard<std::mutex> lock(overlayMutex_);
        StopTimeoutTimer(kWaitTimeoutTask);
        StopTimeoutTimer(kQuitDelayTask);
    }
    StopVoiceEngine();
    // The sound helper (the replies' stream, the volume) ends with the service, whatever the
    // user's sound server does.
    Vorn::Audio::SoundHelper::StopShared();
}

void Voice::OnPenConnection(const std::shared_ptr<libs::common::object::Object>& object) {
    if (!object || object->GetType() != libs::common::object::kPenConnection) {
        return;
    }
    const auto& connection = static_cast<const PenConnection&>(*object);
    if (!IsQX2(connection.from())) {
        return;  // a QX1 pen never runs the voice assistant
    }
    // Runs for a connect too, so a second "connected" report, such as one from the other
    // transport, replaces the engine and does not add another.
    StopVoiceEngine();
    if (connection.state() == PenConnection::kConnected) {
        StartVoiceEngine();
    }
}

bool Voice::HasEngine() const {
    std::lock_guard<std::mutex> lock(engineMutex_);
    return engine_ != nullptr;
}

void Voice::StartVoiceEngine() {
    const auto get = [this](const char* key) {
        return configuration_ != nullptr ? configuration_->GetString(key, "") : std::string();
    };
    const libs::voice::VoiceEngine::Endpoints endpoints{get("VOICE.HOST"),
                                                        get("VOICE.FEEDBACKURL")};
    auto engine = libs::voice::VoiceEngine::Create(voice_, endpoints);
    if (!engine) {
        VORN_HOOK_LOG(kLogName, Vorn::LogFailure) << "no voice engine: the receiver is gone";
        return;
    }
    // Pre-increment makes the first serial 1, so no engine is ever numbered 0, the value that
    // stands for "none".
    const std::uint64_t serial = ++lastSerial_;
    engine->SetStateCallback(
        [this, serial](VoiceState state, const char* text, std::size_t length) {
            OnEngineState(serial, state, text, length);
        });
    {
        std::lock_guard<std::mutex> lock(overlayMutex_);
        // Set before Init below, since a report that arrives while engineSerial_ is still 0 would
        // be dropped.
        engineSerial_ = serial;
    }
    const auto connector = engine->GetConnector();
    {
        std::lock_guard<std::mutex> lock(engineMutex_);
        engine_ = engine;
    }
    const std::string applicationId = get("HOLV.APPID");
    const std::string host = get("HOLV.HOST");
    // A failed Init is only logged: the engine stays in engine_, so HasEngine still returns true
    // until the next stop.
    if (!connector->Init(host, applicationId)) {
        VORN_HOOK_LOG(kLogName, Vorn::LogFailure) << "the speech link cannot start for " << host;
    }
}

void Voice::StopVoiceEngine() {
    {
        // From here on the engine's reports and the overlay's tasks show nothing more; an open
        // overlay is closed with the pen.
        std::lock_guard<std::mutex> lock(overlayMutex_);
        engineSerial_ = 0;
        // Stopping a timer does not halt a task that is already running and waiting for this
        // mutex. If it was armed for capture 4, it now finds 5 and does nothing.
        ++capture_;
        StopTimeoutTimer(kWaitTimeoutTask);
        StopTimeoutTimer(kQuitDelayTask);
        if (Deactivate()) {
            PushVoiceQuit();
        }
    }
    std::shared_ptr<libs::voice::VoiceEngine> engine;
    {
        std::lock_guard<std::mutex> lock(engineMutex_);
        // The move leaves engine_ null under the lock, so when two threads stop at once only one
        // of them gets the engine.
        engine = std::move(engine_);
    }
    if (engine) {
        // Done with both mutexes free: a report in progress may need overlayMutex_ to finish, and
        // waiting for it with the lock held would deadlock.
        engine->Stop();
        engine.reset();  // waits for a report in progress, which is then dropped
    }
}

void Voice::OnEngineState(std::uint64_t serial, VoiceState state, const char* text,
                          std::size_t length) {
    std::lock_guard<std::mutex> lock(overlayMutex_);
    if (serial != engineSerial_) {
        return;
    }
    // The length is passed along because the text need not end in a null byte.
    HandleState(state, std::string(text, length));
}

void Voice::OnRecvState(VoiceState state, const char* text, std::size_t length) {
    // Takes no serial, so unlike OnEngineState it handles the report whichever engine is current.
    std::lock_guard<std::mutex> lock(overlayMutex_);
    HandleState(state, std::string(text, length));
}

std::chrono::milliseconds Voice::DisplayDelay(std::size_t textBytes) {
    // The integer division gives two more seconds for each full 50 bytes: 49 bytes stay 2 s, 50
    // bytes give 4 s and 120 bytes give 2 * 2 + 2 = 6 s. Bytes are counted, not characters.
    return std::chrono::milliseconds((2 * (textBytes / 50) + 2) * 1000);
}

bool Voice::Deactivate() {
    // The exchange returns the old value, so among competing closers exactly one gets true and
    // sends the closing message.
    return active_.exchange(false);
}

void Voice::HandleState(VoiceState state, const std::string& text) {
    switch (state) {
        case libs::voice::EngineConnected:
            VORN_HOOK_LOG(kLogName, Vorn::LogInfo) << "Voice engine connected.";
            break;
        case libs::voice::EngineDisconnected:
            VORN_HOOK_LOG(kLogName, Vorn::LogFailure) << "Voice engine disconnected.";
            // The failure is shown only on an open overlay. With the flag cleared, a task that
            // still fires sends no quit after it.
            if (Deactivate()) {
                PushVoiceMessage(kFailed, kLinkLostText);
                StopTimeoutTimer(kWaitTimeoutTask);
                StopTimeoutTimer(kQuitDelayTask);
            }
            break;
        case libs::voice::CaptureStart:
            VORN_HOOK_LOG(kLogName, Vorn::LogInfo) << "Capture voice start.";
            // Counted up before the new wait task is armed, so that task belongs to this capture
            // and older ones no longer match.
            ++capture_;
            // True means the previous capture's overlay is still open: it gets its quit before the
            // new listening message goes out.
            if (active_.exchange(true)) {
                StopTimeoutTimer(kWaitTimeoutTask);
                StopTimeoutTimer(kQuitDelayTask);
                PushVoiceQuit();
            }
            PushVoiceMessage(kListening, "");
            StartTimeoutTimer(kWaitTimeoutTask, kWaitTimeout);
            break;
        case libs::voice::CaptureEnd:
            VORN_HOOK_LOG(kLogName, Vorn::LogInfo) << "Capture voice end.";
            break;
        case libs::voice::CaptureError:
            VORN_HOOK_LOG(kLogName, Vorn::LogFailure) << "Capture voice error.";
            if (Deactivate()) {
                // A quit task may stay queued here; it finds the overlay closed and pushes
                // nothing.
                StopTimeoutTimer(kWaitTimeoutTask);
                PushVoiceMessage(kFailed, kCaptureFailedText);
            }
            break;
        case libs::voice::AsrResult:
            VORN_HOOK_LOG(kLogName, Vorn::LogInfo) << "Speech asr result ： " << text;
            // A recognised text ends the wait for a result; from here the display delay decides
            // when the overlay closes.
            StopTimeoutTimer(kWaitTimeoutTask);
            StartTimeoutTimer(kQuitDelayTask, DisplayDelay(text.size()));
            PushVoiceMessage(kRecognised, text);
            break;
        case libs::voice::NlpResult:
            VORN_HOOK_LOG(kLogName, Vorn::LogInfo) << "Speech nlp result : " << text;
            // The delay of the recognised text is cancelled first, or it would close the overlay
            // before the answer had its own time. An answer of 130 bytes then stays for 6 s from
            // now.
            StopTimeoutTimer(kQuitDelayTask);
            StartTimeoutTimer(kQuitDelayTask, DisplayDelay(text.size()));
            PushVoiceMessage(kAnswered, text);
            break;
        case libs::voice::SpeechError:
            VORN_HOOK_LOG(kLogName, Vorn::LogFailure) << "Speech asr or nlp error : " << text;
            if (Deactivate()) {
                StopTimeoutTimer(kWaitTimeoutTask);
                PushVoiceMessage(kFailed, text);
            }
            break;
        default:
            break;
    }
}

// Called under overlayMutex_. The task belongs to the capture under way when it is armed.
void Voice::StartTimeoutTimer(const std::string& name, std::chrono::milliseconds duration) {
    const std::uint64_t capture = capture_;
    timer_->Start(name, duration, [this, capture] {
        std::lock_guard<std::mutex> lock(overlayMutex_);
        // The capture number is compared first, so an outdated task leaves the newer capture's
        // open flag untouched. For a current task, Deactivate makes sure that an overlay closed
        // meanwhile gets no second quit.
        if (capture == capture_ && Deactivate()) {
            PushVoiceQuit();
        }
    });
}

void Voice::StopTimeoutTimer(const std::string& name) {
    timer_->Stop(name);
}

void Voice::PushVoiceMessage(int status, const std::string& message) {
    if (local_) {
        const nlohmann::json data{{"message", message}, {"status", status}};
        // The replace handler puts U+FFFD in place of invalid UTF-8; the default handler would
        // throw on such a text from the engine.
        local_->Push("/voice/message",
                     data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
}

void Voice::PushVoiceQuit() {
    if (local_) {
        local_->Push("/voice/quit", "null");
    }
}

}  // namespace voice
}  // namespace app
