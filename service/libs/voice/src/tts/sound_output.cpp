#include "tts/sound_output.h"

#include <chrono>

#include "libs/common/utils/session.h"
#include "libs/voice/tts/tts_player.h"
#include "vorn/application/log_hook.h"
#include "vorn/user_helper/helper_text.h"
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
// A piece of audio, a stop: the helper answers at once.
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
    // Taken under the output's lock, which a stop of the player takes too: what a stop dropped is
    // never played after it. The audio's first piece goes with the request: the helper queues it
    // before it starts the stream, whose first buffer would otherwise be silence.
    const std::string pcm = player.TakePending();
    // Another player's reply is cut off; the same player's goes on with what is queued.
    const bool fresh = source_ != &player;
    const std::string request = (fresh ? "1" : "0") + pcm.substr(0, kAudioPiece);
    const auto answer = helper_.Ask(*user, SoundMessage(SoundRequest::Play, request), kPlayWait);
    if (!answer || !answer->done) {
        VORN_HOOK_LOG(kLogName, Vorn::LogFailure)
            << "no sound output: "
            << (answer ? answer->text : std::string("the sound helper did not play"));
        return false;
    }
    if (!answer->text.empty()) {
        VORN_HOOK_LOG(kLogName, Vorn::LogInfo)
            << "the sound helper: " << Vorn::UserHelpers::HelperTextForLog(answer->text);
    }
    source_ = &player;
    sourceUser_ = *user;
    sourceHelper_ = answer->helper;
    return HandOn(pcm, kAudioPiece);
}

bool SoundOutput::HandOn(const std::string& pcm, std::size_t from) {
    for (std::size_t at = from; at < pcm.size(); at += kAudioPiece) {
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

}  // namespace tts
}  // namespace voice
}  // namespace libs
