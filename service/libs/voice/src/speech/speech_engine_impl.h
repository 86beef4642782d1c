/*
 * Declares the packet queue, worker thread and dialogue state behind speech recognition. Packets
 * come in through Push, and a recognition step is chosen by type: start, audio or end. Starting
 * and stopping share one mutex, while the listener and the dialogue each have their own.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "libs/voice/speech/decoder_sbc.h"
#include "libs/voice/speech/speech_engine.h"
#include "packet_queue.h"
#include "recognize_state.h"
#include "vorn/thread/advanced_thread.h"
#include "vorn/thread/event.h"

namespace libs {
namespace voice {
namespace speech {

class SpeechEngineImpl {
public:
    using Clock = SpeechEngine::Clock;
    // Unscoped with an int base, so a value converts to the int that Recognize takes; that int can
    // also hold values outside these three.
    enum RecognizeType : int { kStart = 1, kProcess = 2, kEnd = 3 };

    SpeechEngineImpl(std::weak_ptr<Connector> connector, std::string speechHost, Clock clock);
    ~SpeechEngineImpl();

    void Start();
    void Stop();
    void Push(const PacketQueue::Packet& packet);
    void SetListener(std::weak_ptr<RecognitionEvent> listener);
    std::optional<DialogueInfo> GetDialogue(std::int32_t requestId) const;

    // One recognition step of the worker; public for the tests of the steps' failures.
    bool Recognize(int type, const common::voice::PacketSBC& packet);

private:
    void WorkerLoop();
    void ProcessQueue();
    bool RecognizeStartStep(const common::voice::PacketSBC& packet);
    bool RecognizeAudioStep(const common::voice::PacketSBC& packet);
    bool RecognizeEndStep(const common::voice::PacketSBC& packet);
    bool Fail(const std::string& id, const std::string& message);
    template <typename Call>
    void Notify(Call call);

    std::weak_ptr<Connector> connector_;
    // Weak because VoiceEngineImpl, which is set as the listener, also owns the speech engine: a
    // shared pointer would close a cycle and keep both alive.
    std::weak_ptr<RecognitionEvent> listener_;
    std::mutex listenerMutex_;
    const std::string speechHost_;
    PacketQueue queue_;
    Vorn::Event wake_;
    Vorn::AdvancedThread worker_;
    std::mutex lifecycleMutex_;  // serialises Start and Stop
    std::atomic<bool> stop_{true};
    std::shared_ptr<DecoderSBC> decoder_;
    std::shared_ptr<RecognizeState> current_;
    std::atomic<bool> capturing_{false};
    std::optional<std::int64_t> startTimeNs_;
    DialogueInfo dialogue_;
    // Mutable so that the const GetDialogue can lock it.
    mutable std::mutex dialogueMutex_;
};

}  // namespace speech
}  // namespace voice
}  // namespace libs
