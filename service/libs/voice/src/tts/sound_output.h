#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tts/audio_stream.h"
#include "vorn/identity/account_identity.h"
#include "vorn/system/resident_library.h"
#include "vorn/volume/sink_volume.h"

namespace libs {
namespace voice {
namespace tts {

class TTSPlayer;

// The process's one output stream on the session user's sound server, 16 kHz mono, playing one
// player at a time. The audio library comes from the audio module, loaded at the first open; when
// the module is missing or cannot be loaded, there is no sound output. Its PulseAudio back end
// leaks a few hundred bytes at every device probe, and opening a stream probes three times; so the
// library object is made once and kept for the process's life, and the stream stays open between
// replies (a stop only aborts it). It is opened again only when its server stopped taking audio, or
// when the session's server is another one or was started anew.
class SoundOutput {
public:
    // The process's output, made on first use.
    static std::shared_ptr<SoundOutput> Shared();
    // An output of its own with the audio module at `audioModulePath` (the shared one takes the
    // module beside the program).
    explicit SoundOutput(std::string audioModulePath);
    ~SoundOutput();
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    // Plays `player` from now on: opens the stream when it has to, starts it when it does not
    // run. False (logged) when nobody is logged on, or there is no sound output (no audio module,
    // no device) or it cannot be opened or started.
    bool Play(TTSPlayer& player);
    // When the stream plays `player`: stops it at once, dropping what the server still holds.
    void Stop(const TTSPlayer& player);
    // Stops as Stop does and forgets `player`: once this returns, no output buffer reaches it.
    void Release(const TTSPlayer& player);
    // Whether the stream runs for `player`.
    bool IsPlaying(const TTSPlayer& player);

private:
    static int OnOutput(void* output, unsigned int frames, void* self);
    // Fills one output buffer from the player; false gives the stream up.
    bool Fill(std::int16_t* samples, unsigned int frames);
    // True when the stream asks for audio far faster than it can be heard, which it does once
    // its sound server has gone.
    bool RunsAhead(unsigned int frames);
    // Opens the stream on `server` once the server has answered in time; `identity` is its
    // ServerIdentity.
    bool OpenStream(const Vorn::Audio::PulseServer& server, const std::string& identity);
    // A new stream object from the audio module; null with the reason in `error`.
    std::unique_ptr<AudioStream> MakeStream(std::string& error);
    bool IsSource(const TTSPlayer& player);

    Vorn::ResidentLibrary module_;  // declared first: outlives the stream object it made
    std::mutex audioMutex_;         // the stream object, used from several threads
    // While the stream's threads, started as the server's user, have that user's ids: outlives
    // the stream object, which ends them.
    std::optional<Vorn::InheritedIdentityHold> userThreads_;
    std::unique_ptr<AudioStream> audio_;
    std::string server_;  // which server the open stream is on (ServerIdentity)

    std::mutex sourceMutex_;  // what the stream's thread reads
    TTSPlayer* source_ = nullptr;
    std::chrono::steady_clock::time_point outputStart_;
    std::uint64_t framesGiven_ = 0;  // since outputStart_
    std::atomic<bool> outputLost_{false};
};

}  // namespace tts
}  // namespace voice
}  // namespace libs
