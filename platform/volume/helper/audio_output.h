#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "pcm_queue.h"

class RtAudio;

namespace Vorn {
namespace Audio {

// The helper's one output stream on the user's sound server, 16 kHz mono, fed from its PCM
// queue. The audio library's PulseAudio back end leaks a few hundred bytes at every device probe,
// and opening a stream probes three times; so the library object is made once and the stream
// stays open between replies (a stop only aborts it). It is opened again only when its server
// stopped taking audio, or when the server at the user's address is another one (started anew).
class AudioOutput {
public:
    static constexpr unsigned kSampleRate = 16000;
    static constexpr unsigned kFramesPerBuffer = 1600;

    AudioOutput();
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // What a Play did: whether the stream plays (or, stopped, had nothing to play), and what to
    // tell: why it does not play, or what had to be mended first.
    struct Played {
        bool done = false;
        std::string text;
    };
    // Plays `pcm`: the stream is opened (again) when it has to be, once the server has answered;
    // for a new reply (`fresh`), what is queued is dropped first. The audio is queued before the
    // stream starts, so that its first buffer holds the reply, not silence; a stopped stream
    // starts only with audio to play.
    Played Play(bool fresh, const std::string& pcm);
    // Drops what is queued and stops the stream at once, dropping what the server still holds.
    void Stop();
    bool Queue(const std::string& pcm) { return queue_.Append(pcm.data(), pcm.size()); }

private:
    static int OnOutput(void* output, void* input, unsigned int frames, double streamTime,
                        unsigned int status, void* self);
    // Fills one buffer from the queue; false gives the stream up.
    bool Fill(std::int16_t* samples, unsigned int frames);
    // True when the stream asks for audio far faster than it can be heard, which it does once
    // its sound server has gone.
    bool RunsAhead(unsigned int frames);
    // Opens the stream when it is not open, or again when it was given up or the server at the
    // user's address is another one now. Empty when it is open, else why not.
    std::string MakeReady();
    std::string Open();
    void Start();

    std::unique_ptr<RtAudio> audio_;
    std::string server_;  // which server the open stream is on (ServerIdentity)
    PcmQueue queue_;
    std::mutex clockMutex_;  // the clock the stream's thread checks
    std::chrono::steady_clock::time_point outputStart_;
    std::uint64_t framesGiven_ = 0;    // since outputStart_
    std::atomic<bool> lost_{false};    // the stream is to be opened again
    std::atomic<bool> gaveUp_{false};  // it gave itself up: the next Play tells
};

}  // namespace Audio
}  // namespace Vorn
