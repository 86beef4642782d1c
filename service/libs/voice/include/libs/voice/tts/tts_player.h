#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace libs {
namespace voice {
namespace tts {

class SoundOutput;

// Plays the spoken reply on the session user's default sound output: 16 kHz mono signed 16-bit
// little-endian PCM, appended piece by piece and played in the order appended. Once started, the
// output runs on, playing silence when nothing is left, until Stop. Every player plays through the
// process's one sound output, which stays open after a stop for the next reply.
class TTSPlayer {
public:
    static constexpr unsigned kSampleRate = 16000;
    static constexpr unsigned kFramesPerBuffer = 1600;
    static constexpr std::size_t kReservedBytes = 1024 * 1024;

    // A player for the reply to the utterance with this request id.
    explicit TTSPlayer(std::int32_t requestId);
    ~TTSPlayer();
    TTSPlayer(const TTSPlayer&) = delete;
    TTSPlayer& operator=(const TTSPlayer&) = delete;

    bool IsFor(std::int32_t requestId) const { return requestId_ == requestId; }
    // Queues PCM bytes behind those not yet played.
    void Append(const void* data, std::size_t length);
    // Starts the output for this player when it does not run for it, opening it when it has to.
    // False (logged) when nobody is logged on, or there is no sound output or it cannot be opened
    // or started.
    bool Play();
    // Drops what is not yet played and stops the output at once.
    void Stop();

    // Fills `frames` samples of an output buffer from the front of the queue, silence where it
    // runs out. This is what the output asks for each buffer.
    void FillOutput(std::int16_t* samples, std::size_t frames);
    // Queued bytes not yet played.
    std::size_t PendingBytes() const;
    // Whether the output is running for this player.
    bool IsPlaying();

private:
    const std::int32_t requestId_;

    mutable std::mutex pcmMutex_;  // the queue, shared with the output's thread
    std::vector<std::uint8_t> pcm_;
    std::size_t played_ = 0;  // bytes at the front of pcm_ already taken

    const std::shared_ptr<SoundOutput> output_;
};

}  // namespace tts
}  // namespace voice
}  // namespace libs
