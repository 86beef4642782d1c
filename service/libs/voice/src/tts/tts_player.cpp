#include "libs/voice/tts/tts_player.h"

#include <algorithm>
#include <cstring>

#include "tts/sound_output.h"

namespace libs {
namespace voice {
namespace tts {

TTSPlayer::TTSPlayer(std::int32_t requestId)
    : requestId_(requestId), output_(SoundOutput::Shared()) {
    pcm_.reserve(kReservedBytes);
}

TTSPlayer::~TTSPlayer() {
    output_->Release(*this);
}

void TTSPlayer::Append(const void* data, std::size_t length) {
    if (length == 0) {
        return;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::lock_guard<std::mutex> lock(pcmMutex_);
    if (played_ == pcm_.size()) {
        pcm_.clear();
        played_ = 0;
    }
    pcm_.insert(pcm_.end(), bytes, bytes + length);
}

std::size_t TTSPlayer::PendingBytes() const {
    std::lock_guard<std::mutex> lock(pcmMutex_);
    return pcm_.size() - played_;
}

void TTSPlayer::FillOutput(std::int16_t* samples, std::size_t frames) {
    std::lock_guard<std::mutex> lock(pcmMutex_);
    for (std::size_t i = 0; i < frames; ++i) {
        std::uint8_t bytes[2] = {0, 0};
        const std::size_t take = std::min<std::size_t>(2, pcm_.size() - played_);
        std::memcpy(bytes, pcm_.data() + played_, take);
        played_ += take;
        samples[i] = static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
    }
}

bool TTSPlayer::Play() {
    return output_->Play(*this);
}

void TTSPlayer::Stop() {
    {
        std::lock_guard<std::mutex> lock(pcmMutex_);
        pcm_.clear();
        played_ = 0;
    }
    output_->Stop(*this);
}

bool TTSPlayer::IsPlaying() {
    return output_->IsPlaying(*this);
}

}  // namespace tts
}  // namespace voice
}  // namespace libs
