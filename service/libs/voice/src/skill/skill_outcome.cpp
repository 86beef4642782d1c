/*
 * Builds the reply and detail that a skill hands back, and turns a list of key codes into one
 * batch of key events for the desktop. Outcome chooses between the agreement and the failure
 * result; PressKeys and ReleaseKeys share SendKeys and differ only in the flag they pass.
 */
#include "skill/skill_outcome.h"

#include "libs/voice/skill/desktop_actions.h"
#include "libs/voice/skill/replies.h"

namespace libs {
namespace voice {
namespace skill {
namespace {

bool SendKeys(DesktopActions& desktop, const std::vector<std::uint16_t>& keys,
              std::uint32_t flags) {
    std::vector<common::utils::KeyInput> events;
    events.reserve(keys.size());
    for (const std::uint16_t key : keys) {
        // The code goes in the first field and the second stays 0; keys sent as Unicode text fill
        // the two the other way round.
        events.push_back({key, 0, flags});
    }
    return desktop.SendKeyInputs(events);
}

}  // namespace

SkillResult Agreed() {
    return {RandomOkReply(), {}};
}

SkillResult Failed(const std::string& failureText) {
    return {failureText, failureText};
}

SkillResult Outcome(bool ok, const std::string& failureText) {
    return ok ? Agreed() : Failed(failureText);
}

SkillResult NotMine(const std::string& otherIntentText) {
    return {RandomUnknownReply(), otherIntentText};
}

bool PressKeys(DesktopActions& desktop, const std::vector<std::uint16_t>& keys) {
    return SendKeys(desktop, keys, 0);
}

bool ReleaseKeys(DesktopActions& desktop, const std::vector<std::uint16_t>& keys) {
    return SendKeys(desktop, keys, common::utils::kKeyEventKeyUp);
}

}  // namespace skill
}  // namespace voice
}  // namespace libs
