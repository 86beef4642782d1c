#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class RtAudio;

namespace libs {
namespace voice {
namespace tts {

// Plays the spoken reply on the session user's default sound output: 16 kHz mono signed 16-bit
// little-endian PCM, appended piece by piece and played in the order appended. Once started, the
// output runs on, playing silence when nothing is left, until Stop.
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
    // Opens and starts the output when it is not running. False (logged) when nobody is logged
    // on, or there is no sound output or it cannot be opened or started.
    bool Play();
    // Drops what is not yet played and closes the output at once.
    void Stop();

    // Fills `frames` samples of an output buffer from the front of the queue, silence where it
    // runs out. This is what the output asks for each buffer.
    void FillOutput(std::int16_t* samples, std::size_t frames);
    // Queued bytes not yet played.
    std::size_t PendingBytes() const;
    // Whether the output is running.
    bool IsPlaying();

private:
    static int OnOutput(void* output, void* input, unsigned int frames, double streamTime,
                        unsigned int status, void* player);
    bool OpenOutput();
    // Counts a buffer asked for; true when the output asks for audio far faster than it can be
    // heard, which it does once its sound server has gone.
    bool RunsAhead(unsigned int frames);

    const std::int32_t requestId_;

    mutable std::mutex pcmMutex_;  // the queue, shared with the output's thread
    std::vector<std::uint8_t> pcm_;
    std::size_t played_ = 0;  // bytes at the front of pcm_ already taken
    std::chrono::steady_clock::time_point outputStart_;
    std::uint64_t framesGiven_ = 0;  // since outputStart_
    std::atomic<bool> outputLost_{false};

    std::mutex audioMutex_;  // the output, opened and closed on different threads
    std::unique_ptr<RtAudio> audio_;
};

}  // namespace tts
}  // namespace voice
}  // namespace libs
