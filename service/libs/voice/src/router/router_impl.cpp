/*
 * Turns one message from the speech service into reports to the listener and work for the reply
 * engine. OnData picks the path by message type: a recognition result is checked, shown, answered
 * by a skill or by ready-made replies and then handed over to be spoken, while a synthesis result
 * goes straight to the reply engine. The listener and both engines are held weakly and locked when
 * a message needs them, so a missing engine ends in a failure text and a missing listener in a
 * skipped report.
 */
#include "router/router_impl.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "libs/voice/skill/replies.h"
#include "router/speech_result.h"
#include "vorn/application/log_hook.h"

namespace libs {
namespace voice {

namespace {
constexpr const char* kLogName = "libs::voice::RouterImpl";
}  // namespace

RouterImpl::RouterImpl() : RouterImpl(std::make_shared<skill::SkillManager>()) {}

RouterImpl::RouterImpl(std::shared_ptr<skill::SkillManager> skills) : skills_(std::move(skills)) {}

void RouterImpl::SetListener(std::weak_ptr<RouterEvent> listener) {
    listener_ = std::move(listener);
}

void RouterImpl::SetSpeechEngine(std::weak_ptr<speech::SpeechEngine> speech) {
    speech_ = std::move(speech);
}

void RouterImpl::SetTTSEngine(std::weak_ptr<tts::TTSEngine> tts) {
    tts_ = std::move(tts);
}

void RouterImpl::Fail(const std::string& text) {
    if (auto listener = Listener()) {
        listener->OnRouteError(text);
    }
}

// The message's members are read where they are needed; any that cannot be used ends the
// message with the one failure text for a malformed result.
void RouterImpl::OnData(const char* data, std::size_t length) {
    try {
        const SpeechMessage message = ReadSpeechMessage(data, length);
        switch (message.messageType) {
            case kRecognition:
                OnRecognition(message.data);
                break;
            case kSynthesis:
                OnSynthesis(message.data);
                break;
            default:
                Fail(route_text::kUnknownType);
                break;
        }
    } catch (const MalformedResult& error) {
        // MalformedResult is itself a std::exception, so this handler has to stand before the
        // general one to log bad input as a failure and not as an error.
        VORN_HOOK_LOG(kLogName, Vorn::LogFailure) << "unusable message: " << error.what();
        Fail(route_text::kMalformed);
    } catch (const std::exception& error) {
        VORN_HOOK_LOG(kLogName, Vorn::LogError) << "message handling threw: " << error.what();
        Fail(route_text::kMalformed);
    }
}

void RouterImpl::OnRecognition(const nlohmann::json& result) {
    RequireObject(result);
    if (!ReadFinish(result)) {
        Fail(route_text::kUnfinished);
        return;
    }
    const auto speech = speech_.lock();
    if (!speech) {
        Fail(route_text::kNoSpeechEngine);
        return;
    }
    // The id must still belong to a dialogue known to the speech engine; otherwise the result is
    // dropped before anything is shown or run.
    const auto dialogue = speech->GetDialogue(ReadRequestId(result));
    if (!dialogue) {
        Fail(route_text::kStaleDialogue);
        return;
    }
    const std::optional<std::string> asr = ReadAsr(result);
    // A missing text is shown as a random "unknown" reply, but the skill below gets an empty
    // string, so that it never takes that reply for the user's words.
    const std::string shown = asr ? *asr : skill::RandomUnknownReply();
    const std::optional<IntentRecord> intent = ReadIntent(result);
    // Ready-made answers count only without an intent, but a malformed list fails either way.
    const std::vector<ActionReply> actions =
        intent ? std::vector<ActionReply>() : ReadActions(result);
    // The members this path uses have been read by now, so a malformed one throws before the
    // listener hears of the result or a skill acts.
    if (auto listener = Listener()) {
        listener->OnAsrResult(shown);
    }

    skill::SkillResult answer;
    if (intent) {
        const auto skill = skills_->GetSkill(*intent);
        // An intent without a skill still gets a friendly spoken reply; the detail text tells the
        // listener what was wrong.
        answer = skill ? skill->Run(*intent, asr.value_or(std::string()))
                       : skill::SkillResult{skill::RandomOkReply(), route_text::kNoSkill};
    } else {
        answer.reply = actions.empty() ? skill::RandomUnknownReply() : JoinReplies(actions);
    }
    if (auto listener = Listener()) {
        listener->OnNlpResult(answer.reply, answer.detail);
    }

    // Looked up after the report, so without a reply engine the skill has run and the listener has
    // its answer before the failure text follows.
    const auto tts = tts_.lock();
    if (!tts) {
        Fail(route_text::kNoReplyEngine);
        return;
    }
    tts->Speak(*dialogue, intent ? tts::TTSEngine::kIntentVoice : tts::TTSEngine::kAnswerVoice,
               shown, answer.reply);
}

void RouterImpl::OnSynthesis(const nlohmann::json& result) {
    const auto tts = tts_.lock();
    if (!tts) {
        Fail(route_text::kNoReplyEngine);
        return;
    }
    // A value here is the failure text; an empty one means the result was taken.
    if (const auto failure = tts->OnSynthesisResult(result)) {
        Fail(*failure);
    }
}

}  // namespace voice
}  // namespace libs
