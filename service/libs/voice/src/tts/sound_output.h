#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "vorn/process/session_user.h"
#include "vorn/volume/sound_helper.h"

namespace libs {
namespace voice {
namespace tts {

class TTSPlayer;

// The spoken replies' output on the session user's sound server, 16 kHz mono, one player at a
// time. The stream itself is the sound helper's (Vorn::Audio::SoundHelper, a program of ours that
// runs as the user): this object tells it to play with the player's audio and stops it, each with
// a bounded wait. The helper keeps the stream open between replies; when the desktop's user
// changes, the last user's helper is ended and the next user's started.
class SoundOutput {
public:
    // The process's output, over the process's helper, made on first use.
    static std::shared_ptr<SoundOutput> Shared();
    // An output over `helper`, which must outlive it.
    explicit SoundOutput(Vorn::Audio::SoundHelper& helper);
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    // Plays `player` from now on, with what it has queued, which goes to the helper with the
    // request to play (the stream then starts on the reply, not on silence): the helper opens its
    // stream when it has to and starts it when it does not run. False (logged, and the audio
    // dropped) when nobody is logged on, or the helper does not answer, finds no sound output or
    // cannot play.
    bool Play(TTSPlayer& player);
    // When the stream plays `player`: stops it at once, dropping what the server still holds.
    void Stop(const TTSPlayer& player);
    // Stops as Stop does and forgets `player`.
    void Release(const TTSPlayer& player);

private:
    // Hands `pcm` from `from` on to the helper that plays the source, in pieces. Called with
    // mutex_ held.
    bool HandOn(const std::string& pcm, std::size_t from);
    // A request to the helper playing the source. Called with mutex_ held.
    std::optional<Vorn::Audio::SoundHelper::Answer> AskSourceHelper(const std::string& request);

    Vorn::Audio::SoundHelper& helper_;
    std::mutex mutex_;  // the source, and one exchange with the helper at a time
    const TTSPlayer* source_ = nullptr;
    std::optional<Vorn::Processes::SessionUser> sourceUser_;  // whose helper plays it
    std::uint64_t sourceHelper_ = 0;                          // which helper plays it
};

}  // namespace tts
}  // namespace voice
}  // namespace libs
