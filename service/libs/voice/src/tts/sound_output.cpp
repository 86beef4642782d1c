#include "tts/sound_output.h"

#include <chrono>

#include "libs/common/utils/session.h"
#include "libs/voice/tts/tts_player.h"
#include "vorn/application/log_hook.h"
#include "vorn/volume/sound_requests.h"

namespace libs {
namespace voice {
namespace tts {
namespace {

constexpr const char* kLogName = "libs::voice::tts::SoundOutput";

using Vorn::Audio::SoundMessage;
using Vorn::Audio::SoundRequest;

// The server's greeting (5 s at most in the helper) and the stream's opening; the helper's start
// has a bound of its own. A helper held longer (by its user, or a FIFO the user named as its
// cookie) is ended.
constexpr std::chrono::seconds kPlayWait{8};
// A piece of audio, a stop, a question: the helper answers at once.
constexpr std::chrono::seconds kShortWait{3};
// The audio goes to the helper in pieces well below the channel's bound.
constexpr std::size_t kAudioPiece = 32 * 1024;

}  // namespace

std::shared_ptr<SoundOutput> SoundOutput::Shared() {
    static const std::shared_ptr<SoundOutput> output =
        std::make_shared<SoundOutput>(Vorn::Audio::SoundHelper::Shared());
    return output;
}

SoundOutput::SoundOutput(Vorn::Audio::SoundHelper& helper) : helper_(helper) {}

bool SoundOutput::Play(TTSPlayer& player) {
    const auto user = common::utils::CurrentSessionUser();
    if (!user) {
        VORN_HOOK_LOG(kLogName, Vorn::LogFailure) << "nobody is logged on: no sound output";
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Another player's reply is cut off; the same player's goes on with what is queued.
    const bool fresh = source_ != &player;
    const auto answer =
        helper_.Ask(*user, SoundMessage(SoundRequest::Play, fresh ? "1" : "0"), kPlayWait);
    if (!answer || !answer->done) {
        VORN_HOOK_LOG(kLogName, Vorn::LogFailure)
            << "no sound output: "
            << (answer ? answer->text : std::string("the sound helper did not play"));
        return false;
    }
    source_ = &player;
    sourceUser_ = *user;
    sourceHelper_ = answer->helper;
    return HandOn(player);
}

bool SoundOutput::HandOn(TTSPlayer& player) {
    const std::string pcm = player.TakePending();
    for (std::size_t at = 0; at < pcm.size(); at += kAudioPiece) {
        const auto answer =
            AskSourceHelper(SoundMessage(SoundRequest::Audio, pcm.substr(at, kAudioPiece)));
        if (!answer || !answer->done) {
            VORN_HOOK_LOG(kLogName, Vorn::LogFailure)
                << "cannot play on the sound output: "
                << (answer ? answer->text : std::string("the sound helper went"));
            return false;
        }
    }
    return true;
}

std::optional<Vorn::Audio::SoundHelper::Answer> SoundOutput::AskSourceHelper(
    const std::string& request) {
    if (!sourceUser_) {
        return std::nullopt;
    }
    return helper_.Ask(*sourceUser_, request, kShortWait, sourceHelper_);
}

void SoundOutput::Stop(const TTSPlayer& player) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (source_ == &player) {
        // What the sound server still holds of the reply is dropped instead of waited for. The
        // stream stays open for the next reply.
        AskSourceHelper(SoundMessage(SoundRequest::Stop));
    }
}

void SoundOutput::Release(const TTSPlayer& player) {
    Stop(player);
    std::lock_guard<std::mutex> lock(mutex_);
    if (source_ == &player) {
        source_ = nullptr;
    }
}

bool SoundOutput::IsPlaying(const TTSPlayer& player) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (source_ != &player) {
        return false;
    }
    const auto answer = AskSourceHelper(SoundMessage(SoundRequest::IsPlaying));
    if (!answer || !answer->done || answer->text.empty()) {
        return false;
    }
    if (answer->text.size() > 1) {
        VORN_HOOK_LOG(kLogName, Vorn::LogFailure) << answer->text.substr(1);
    }
    return answer->text[0] == '1';
}

}  // namespace tts
}  // namespace voice
}  // namespace libs
