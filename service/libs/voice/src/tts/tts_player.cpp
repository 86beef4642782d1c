#include "libs/voice/tts/tts_player.h"

#include <rtaudio/RtAudio.h>

#include <cstring>

#include "tts/sound_server.h"
#include "vorn/application/log_hook.h"

namespace libs {
namespace voice {
namespace tts {
namespace {

constexpr const char* kLogName = "libs::voice::tts::TTSPlayer";

// The audio library's own errors show up as a stream that is not open or not running.
void IgnoreAudioError(RtAudioError::Type /*type*/, const std::string& /*text*/) {}

}  // namespace

TTSPlayer::TTSPlayer(std::int32_t requestId) : requestId_(requestId) {
    pcm_.reserve(kReservedBytes);
}

TTSPlayer::~TTSPlayer() {
    Stop();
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

int TTSPlayer::OnOutput(void* output, void* /*input*/, unsigned int frames, double /*streamTime*/,
                        unsigned int /*status*/, void* player) {
    constexpr int kContinue = 0;
    constexpr int kAbort = 2;
    if (player == nullptr) {
        return kAbort;
    }
    static_cast<TTSPlayer*>(player)->FillOutput(static_cast<std::int16_t*>(output), frames);
    return kContinue;
}

bool TTSPlayer::OpenOutput() {
    if (!UseSessionSoundServer()) {
        return false;
    }
    audio_ = std::make_unique<RtAudio>();
    if (audio_->getDeviceCount() == 0) {
        VORN_HOOK_LOG(kLogName, Vorn::LogFailure) << "no sound output device";
        return false;
    }
    RtAudio::StreamParameters output;
    output.deviceId = audio_->getDefaultOutputDevice();
    output.nChannels = 1;
    output.firstChannel = 0;
    unsigned int frames = kFramesPerBuffer;
    audio_->openStream(&output, nullptr, RTAUDIO_SINT16, kSampleRate, &frames, &TTSPlayer::OnOutput,
                       this, nullptr, &IgnoreAudioError);
    if (!audio_->isStreamOpen()) {
        VORN_HOOK_LOG(kLogName, Vorn::LogFailure) << "the sound output did not open";
        return false;
    }
    return true;
}

bool TTSPlayer::Play() {
    std::lock_guard<std::mutex> lock(audioMutex_);
    try {
        if ((!audio_ || !audio_->isStreamOpen()) && !OpenOutput()) {
            return false;
        }
        if (audio_->isStreamRunning()) {
            return true;
        }
        audio_->startStream();
        return audio_->isStreamRunning();
    } catch (const std::exception& error) {
        // The audio library throws where no error callback is installed yet (opening).
        VORN_HOOK_LOG(kLogName, Vorn::LogFailure)
            << "cannot play on the sound output: " << error.what();
    } catch (...) {
        VORN_HOOK_LOG(kLogName, Vorn::LogFailure) << "cannot play on the sound output";
    }
    return false;
}

void TTSPlayer::Stop() {
    {
        std::lock_guard<std::mutex> lock(pcmMutex_);
        pcm_.clear();
        played_ = 0;
    }
    std::lock_guard<std::mutex> lock(audioMutex_);
    try {
        if (audio_ && audio_->isStreamRunning()) {
            // Abort, not stop: what the sound server still holds of the old reply is dropped
            // instead of waited for.
            audio_->abortStream();
        }
        if (audio_ && audio_->isStreamOpen()) {
            audio_->closeStream();
        }
    } catch (const std::exception& error) {
        VORN_HOOK_LOG(kLogName, Vorn::LogFailure) << "cannot stop: " << error.what();
    } catch (...) {
        VORN_HOOK_LOG(kLogName, Vorn::LogFailure) << "cannot stop";
    }
}

}  // namespace tts
}  // namespace voice
}  // namespace libs
