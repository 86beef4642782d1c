#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libs/voice/skill/skill_result.h"

namespace libs {
namespace voice {
namespace skill {

class DesktopActions;

// Done: an agreement reply, no detail.
SkillResult Agreed();
// Failed: the failure text is both the reply and the detail.
SkillResult Failed(const std::string& failureText);
// Agreed() when `ok`, else Failed(failureText).
SkillResult Outcome(bool ok, const std::string& failureText);
// An intent the skill has no entry for: a don't-know reply, the skill's own text as detail.
SkillResult NotMine(const std::string& otherIntentText);

// One input call pressing the keys (virtual-key codes) in order; true when all were taken.
bool PressKeys(DesktopActions& desktop, const std::vector<std::uint16_t>& keys);
// One input call releasing the keys in the same order.
bool ReleaseKeys(DesktopActions& desktop, const std::vector<std::uint16_t>& keys);

}  // namespace skill
}  // namespace voice
}  // namespace libs
