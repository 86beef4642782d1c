#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "libs/common/receiver/typed_receivers.h"
#include "libs/voice/connector.h"
#include "libs/voice/state.h"

namespace libs {
namespace voice {

class VoiceEngineImpl;

// The voice assistant of one connected pen: the speech-service link, the recognition worker fed by
// the pen's audio packets, the intent router and the spoken replies, reporting one stream of
// states to its owner.
//
// Release it on a thread of its own (never from a state callback): releasing stops the worker,
// ends the link and waits for a report that is running on the link's thread, so that every part
// is gone when the release returns and nothing of the engine is torn down on the worker's or the
// link's thread.
class VoiceEngine {
public:
    using StateCallback = std::function<void(State state, const char* text, std::size_t length)>;

    // Where the engine's HTTPS calls go.
    struct Endpoints {
        std::string speechHost;   // "name" or "name:port" of the request-id endpoint
        std::string feedbackUrl;  // where dialogue records are posted
    };

    // Empty when the receiver is gone. The receiver's callback is replaced by one that hands its
    // audio packets to this engine.
    static std::shared_ptr<VoiceEngine> Create(
        const std::weak_ptr<common::receiver::ReceiverVoice>& receiver, const Endpoints& endpoints);
    ~VoiceEngine();
    VoiceEngine(const VoiceEngine&) = delete;
    VoiceEngine& operator=(const VoiceEngine&) = delete;

    // Set once, before the link is started; reports made while none is set are dropped.
    void SetStateCallback(StateCallback callback);
    // The link, for the owner to start (Connector::Init).
    std::shared_ptr<Connector> GetConnector() const;
    // Stops the worker and the playback; the link stays until release.
    void Stop();

private:
    explicit VoiceEngine(std::shared_ptr<VoiceEngineImpl> impl);

    std::shared_ptr<VoiceEngineImpl> impl_;
};

}  // namespace voice
}  // namespace libs
