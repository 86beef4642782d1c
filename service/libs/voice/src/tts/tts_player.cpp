/*
 * Queues a reply's samples under a mutex until the shared sound output takes them. Play passes
 * this player to the output, which calls back TakePending.
 */
#include "libs/voice/tts/tts_player.h"

#include "tts/sound_output.h"

namespace libs {
namespace voice {
namespace tts {

TTSPlayer::TTSPlayer(std::int32_t requestId)
    : requestId_(requestId), output_(SoundOutput::Shared()) {}

TTSPlayer::~TTSPlayer() {
    output_->Release(*this);
}

void TTSPlayer::Append(const void* data, std::size_t length) {
    std::lock_guard<std::mutex> lock(pcmMutex_);
    pcm_.append(static_cast<const char*>(data), length);
}

std::string TTSPlayer::TakePending() {
    std::string taken;
    std::lock_guard<std::mutex> lock(pcmMutex_);
    taken.swap(pcm_);
    return taken;
}

bool TTSPlayer::Play() {
    return output_->Play(*this);
}

void TTSPlayer::Stop() {
    {
        // Released before the output is called: Play takes the output's lock first and this one
        // second, so holding both here in the opposite order could deadlock.
        std::lock_guard<std::mutex> lock(pcmMutex_);
        pcm_.clear();
    }
    output_->Stop(*this);
}

}  // namespace tts
}  // namespace voice
}  // namespace libs
