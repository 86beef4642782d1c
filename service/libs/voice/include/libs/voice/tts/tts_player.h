#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace libs {
namespace voice {
namespace tts {

class SoundOutput;

// Plays the spoken reply on the session user's default sound output: 16 kHz mono signed 16-bit
// little-endian PCM, appended piece by piece and played in the order appended. What is appended
// waits here until Play hands it on to the sound output (the sound helper's stream, which plays
// silence when nothing is left, until Stop). Every player plays through the process's one sound
// output, which stays open after a stop for the next reply.
class TTSPlayer {
public:
    // A player for the reply to the utterance with this request id.
    explicit TTSPlayer(std::int32_t requestId);
    ~TTSPlayer();
    TTSPlayer(const TTSPlayer&) = delete;
    TTSPlayer& operator=(const TTSPlayer&) = delete;

    bool IsFor(std::int32_t requestId) const { return requestId_ == requestId; }
    // Queues PCM bytes behind those not yet handed on.
    void Append(const void* data, std::size_t length);
    // Starts the output for this player when it does not run for it, opening it when it has to,
    // and hands on what is queued. False (logged, and what was queued dropped) when nobody is
    // logged on, or there is no sound output or it cannot be opened or started.
    bool Play();
    // Drops what is not yet played and stops the output at once.
    void Stop();

    // Takes the queued bytes not yet handed on, for the output.
    std::string TakePending();

private:
    const std::int32_t requestId_;

    std::mutex pcmMutex_;  // the queue, appended to and taken from by several threads
    std::string pcm_;

    const std::shared_ptr<SoundOutput> output_;
};

}  // namespace tts
}  // namespace voice
}  // namespace libs
