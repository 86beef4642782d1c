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

// How far the output may ask ahead of the clock: more than any sound server buffers.
constexpr std::uint64_t kMaxFramesAhead = 10 * TTSPlayer::kSampleRate;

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
    auto* self = static_cast<TTSPlayer*>(player);
    if (self->RunsAhead(frames)) {
        // The audio library keeps asking when its writes fail, so a lost server would keep this
        // thread busy until Stop; the output is given up instead and opened anew by Play.
        self->outputLost_ = true;
        VORN_HOOK_LOG(kLogName, Vorn::LogFailure) << "the sound output stopped taking audio";
        return kAbort;
    }
    self->FillOutput(static_cast<std::int16_t*>(output), frames);
    return kContinue;
}

bool TTSPlayer::RunsAhead(unsigned int frames) {
    std::lock_guard<std::mutex> lock(pcmMutex_);
    framesGiven_ += frames;
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - outputStart_);
    const auto framesHeard = static_cast<std::uint64_t>(elapsed.count()) * kSampleRate / 1000000;
    return framesGiven_ > framesHeard + kMaxFramesAhead;
}

bool TTSPlayer::IsPlaying() {
    std::lock_guard<std::mutex> lock(audioMutex_);
    try {
        return audio_ && audio_->isStreamRunning();
    } catch (...) {
        return false;
    }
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
        if (outputLost_.exchange(false) && audio_) {
            audio_->closeStream();
        }
        if ((!audio_ || !audio_->isStreamOpen()) && !OpenOutput()) {
            return false;
        }
        if (audio_->isStreamRunning()) {
            return true;
        }
        {
            std::lock_guard<std::mutex> pcmLock(pcmMutex_);
            outputStart_ = std::chrono::steady_clock::now();
            framesGiven_ = 0;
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
        outputLost_ = false;
    } catch (const std::exception& error) {
        VORN_HOOK_LOG(kLogName, Vorn::LogFailure) << "cannot stop: " << error.what();
    } catch (...) {
        VORN_HOOK_LOG(kLogName, Vorn::LogFailure) << "cannot stop";
    }
}

}  // namespace tts
}  // namespace voice
}  // namespace libs
