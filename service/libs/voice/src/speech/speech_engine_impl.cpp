/*
 * Runs the pen's utterances through recognition on one worker thread. Push queues a packet and
 * wakes the worker, which takes packets in order and moves an utterance through its start, audio
 * and end steps. The start step puts the fetched id into current_, and later steps replace that
 * object while carrying id, dialogue and message index on. Lifecycle, listener and last dialogue
 * have a mutex each; current_, decoder_ and startTimeNs_ have none, as only the worker's steps use
 * them.
 */
#include "speech_engine_impl.h"

#include <utility>

#include "request_id.h"
#include "vorn/application/log_hook.h"
#include "vorn/string/guid.h"

namespace libs {
namespace voice {
namespace speech {
namespace {

constexpr const char* kLogName = "libs::voice::speech::SpeechEngine";
const std::string kNoId = "-1";

}  // namespace

SpeechEngineImpl::SpeechEngineImpl(std::weak_ptr<Connector> connector, std::string speechHost,
                                   Clock clock)
    : connector_(std::move(connector)),
      speechHost_(std::move(speechHost)),
      queue_(std::move(clock)) {}

SpeechEngineImpl::~SpeechEngineImpl() {
    // The loop uses this object's members, so the worker has to end before they are destroyed.
    Stop();
}

void SpeechEngineImpl::Start() {
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    if (worker_.IsStarted()) {
        return;
    }
    // Cleared here rather than by the loop, so that a Stop that comes before the loop has begun
    // still ends it.
    stop_ = false;
    worker_.Post([this] { WorkerLoop(); });
    worker_.Start("Recognize");
}

void SpeechEngineImpl::Stop() {
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    if (!worker_.IsStarted()) {
        return;
    }
    // Set before the wake: the worker looks at stop_ only after Wait returns, so in the other
    // order it could miss the flag and go back to sleep.
    stop_ = true;
    wake_.Set();
    worker_.Stop();
}

void SpeechEngineImpl::Push(const PacketQueue::Packet& packet) {
    queue_.Push(packet);
    // Tests the count and not Push's result, so a packet that was turned away still wakes the
    // worker for older ones.
    if (queue_.Count() != 0) {
        wake_.Set();
    }
}

void SpeechEngineImpl::SetListener(std::weak_ptr<RecognitionEvent> listener) {
    std::lock_guard<std::mutex> lock(listenerMutex_);
    listener_ = std::move(listener);
}

std::optional<DialogueInfo> SpeechEngineImpl::GetDialogue(std::int32_t requestId) const {
    std::lock_guard<std::mutex> lock(dialogueMutex_);
    // Only the last ended utterance is kept; an earlier id finds nothing.
    if (dialogue_.requestId != requestId) {
        return std::nullopt;
    }
    return dialogue_;
}

template <typename Call>
void SpeechEngineImpl::Notify(Call call) {
    std::shared_ptr<RecognitionEvent> listener;
    {
        // The listener is fetched under the lock but called outside it, so a callback may call
        // SetListener without a deadlock. The shared pointer keeps it alive for the call.
        std::lock_guard<std::mutex> lock(listenerMutex_);
        listener = listener_.lock();
    }
    if (listener) {
        call(*listener);
    }
}

void SpeechEngineImpl::WorkerLoop() {
    try {
        // Push and Stop set the event, so the worker sleeps until there is work or an end.
        for (;;) {
            wake_.Wait();
            if (stop_) {
                break;
            }
            ProcessQueue();
        }
    } catch (const std::exception& error) {
        VORN_HOOK_LOG(kLogName, Vorn::LogError) << "the worker ended: " << error.what();
    } catch (...) {
        VORN_HOOK_LOG(kLogName, Vorn::LogError) << "the worker ended on an unknown exception";
    }
}

// The worker may fall behind the pen by more than a second (a slow request-id answer), so the
// next utterance can already wait in the queue when an end marker is taken: ending or giving up
// one utterance must leave the packets of the next one alone.
void SpeechEngineImpl::ProcessQueue() {
    while (queue_.Count() != 0) {
        const PacketQueue::Packet packet = queue_.TryPop();
        if (!packet) {
            continue;
        }
        bool startFailed = false;
        // exchange returns the old value, so only the first packet of an utterance enters here.
        // The same packet then goes on below as audio or as the end.
        if (!capturing_.exchange(true)) {
            // Id 0 is a placeholder until the start step has fetched one, so OnRecognizeStart is
            // told "0".
            current_ = std::make_shared<RecognizeState>(connector_, 0, "");
            const std::string id = current_->IdText();
            Notify([&](RecognitionEvent& listener) { listener.OnRecognizeStart(id); });
            startFailed = !Recognize(kStart, *packet);
        }
        // Read again because a successful start has replaced current_; after a failed fetch it is
        // still "0".
        const std::string id = current_->IdText();
        if (packet->IsEnd() || startFailed) {
            if (!packet->IsEnd()) {
                // The start failed on an audio packet, so the rest of this utterance goes. Had the
                // packet been the end marker itself, dropping more would take the next utterance.
                queue_.DropUtterance();
            }
            capturing_ = false;
            // The listener hears of the end before the end step stores the dialogue, so
            // GetDialogue does not cover this utterance until after the callback.
            Notify([&](RecognitionEvent& listener) { listener.OnRecognizeEnd(id); });
            Recognize(kEnd, *packet);
        } else {
            Notify([&](RecognitionEvent& listener) { listener.OnRecognizeProcess(id); });
            // The result is not used: a packet that fails is reported through OnRecognizeError and
            // the utterance goes on with the next one.
            Recognize(kProcess, *packet);
        }
    }
}

bool SpeechEngineImpl::Recognize(int type, const common::voice::PacketSBC& packet) {
    if (!startTimeNs_) {
        startTimeNs_ = packet.ArrivalTime();
    }
    if (!current_) {
        current_ = std::make_shared<RecognizeState>(connector_, 0, "");
    }
    switch (type) {
        case kStart:
            return RecognizeStartStep(packet);
        case kProcess:
            return RecognizeAudioStep(packet);
        case kEnd:
            return RecognizeEndStep(packet);
        default:
            return Fail(kNoId, "Recognize Sate is unknown.");
    }
}

bool SpeechEngineImpl::Fail(const std::string& id, const std::string& message) {
    VORN_HOOK_LOG(kLogName, Vorn::LogFailure) << message << " (request " << id << ")";
    Notify([&](RecognitionEvent& listener) { listener.OnRecognizeError(id, message); });
    return false;
}

bool SpeechEngineImpl::RecognizeStartStep(const common::voice::PacketSBC& packet) {
    const std::uint32_t index = current_->DialogueIndex();
    const std::optional<std::int32_t> requestId = FetchRequestId(speechHost_);
    if (!requestId) {
        return Fail(kNoId, "Get Session Id failed.");
    }
    current_ = std::make_shared<RecognizeStart>(connector_, *requestId,
                                                Vorn::Guid::Create().ToString("", false));
    current_->SetDialogueIndex(index);
    startTimeNs_ = packet.ArrivalTime();
    // current_ already holds the fetched id here, so even when this send fails the end step still
    // sends an end message for it.
    if (!current_->Run(nullptr, 0)) {
        return Fail(current_->IdText(), "Recognize Start failed");
    }
    return true;
}

bool SpeechEngineImpl::RecognizeAudioStep(const common::voice::PacketSBC& packet) {
    const std::uint32_t index = current_->DialogueIndex();
    current_ =
        std::make_shared<RecognizeProcess>(connector_, current_->Id(), current_->DialogueUid());
    // A new state object counts from 0, so the index is handed over: after a start message
    // numbered 1, the first audio message is 2 and the next 3.
    current_->SetDialogueIndex(index);
    const std::string id = current_->IdText();
    Notify([&](RecognitionEvent& listener) {
        listener.OnVoiceData(id, packet.Audio(), packet.AudioLength());
    });
    // Made for the first audio packet and kept for later utterances. After a failure the next
    // audio packet tries again.
    if (!decoder_) {
        decoder_ = DecoderSBC::Create();
        if (!decoder_) {
            return Fail(id, "Get decoder failed");
        }
    }
    if (!decoder_->Decode(packet.Audio(), packet.AudioLength())) {
        return Fail(id, "Decode failed");
    }
    const auto pcm = decoder_->GetPcm();
    // The PCM pointer leads into decoder_'s own buffer, which the next Decode overwrites, so a
    // listener that keeps the audio must copy it.
    Notify([&](RecognitionEvent& listener) { listener.OnDecodedData(id, pcm.first, pcm.second); });
    if (!current_->Run(pcm.first, pcm.second)) {
        return Fail(id, "Recognize Process failed");
    }
    return true;
}

bool SpeechEngineImpl::RecognizeEndStep(const common::voice::PacketSBC& packet) {
    // An utterance that never got a request id has nothing to end at the speech service, and
    // its record would only replace the last real one with request id 0.
    if (current_->GetType() == 0) {
        VORN_HOOK_LOG(kLogName, Vorn::LogInfo) << "no end message for an utterance without id";
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(dialogueMutex_);
        dialogue_.requestId = current_->Id();
        dialogue_.dialogueUid = current_->DialogueUid();
        // Whole seconds from the start packet to the end packet, with the rest cut off: 2900000000
        // ns gives 2.
        dialogue_.voiceDuration = (packet.ArrivalTime() - *startTimeNs_) / 1000000000;
    }
    const std::uint32_t index = current_->DialogueIndex();
    current_ = std::make_shared<RecognizeEnd>(connector_, current_->Id(), current_->DialogueUid());
    current_->SetDialogueIndex(index);
    // The dialogue is stored by now, so GetDialogue finds it even when this last message fails.
    if (!current_->Run(nullptr, 0)) {
        return Fail(current_->IdText(), "Recognize End failed");
    }
    return true;
}

}  // namespace speech
}  // namespace voice
}  // namespace libs
