#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "libs/common/voice/packet_sbc.h"
#include "libs/voice/connector.h"
#include "libs/voice/speech/dialogue_info.h"
#include "libs/voice/speech/recognition_event.h"

namespace libs {
namespace voice {
namespace speech {

class SpeechEngineImpl;

// Turns the pen's mSBC packets into recognition messages: a worker ("Recognize") takes them from
// a single-producer queue, fetches a request id over HTTPS at the start of each utterance,
// decodes every frame to 16 kHz PCM and sends start, audio and end messages through the
// connector. Audio packets that arrive within one second of the last end marker are dropped.
class SpeechEngine {
public:
    // The configuration key of the speech service's HTTPS host ("name" or "name:port").
    static constexpr const char* kHostKey = "VOICE.HOST";
    // Steady-clock nanoseconds; tests give their own.
    using Clock = std::function<std::int64_t()>;

    SpeechEngine(std::weak_ptr<Connector> connector, std::string speechHost);
    SpeechEngine(std::weak_ptr<Connector> connector, std::string speechHost, Clock clock);
    // Stops the worker.
    ~SpeechEngine();
    SpeechEngine(const SpeechEngine&) = delete;
    SpeechEngine& operator=(const SpeechEngine&) = delete;

    // Starts the worker when it does not run; queued packets are then sent.
    void Start();
    // Stops the worker and waits for it; packets stay queued.
    void Stop();
    // From the one thread that delivers pen data.
    void Push(const std::shared_ptr<const common::voice::PacketSBC>& packet);
    void SetListener(std::weak_ptr<RecognitionEvent> listener);
    // The last ended utterance when its request id is `requestId`.
    std::optional<DialogueInfo> GetDialogue(std::int32_t requestId) const;

private:
    std::unique_ptr<SpeechEngineImpl> impl_;
};

}  // namespace speech
}  // namespace voice
}  // namespace libs
