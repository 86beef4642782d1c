#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "libs/voice/intent_record.h"
#include "libs/voice/skill/skill.h"
#include "libs/voice/skill/skill_router.h"

namespace libs {
namespace voice {
namespace skill {

class DesktopActions;

// Finds the skill for a recognised intent. Holds the intent table and one object of every skill,
// created with the manager and shared with each caller.
class SkillManager {
public:
    // The skills act on the session's desktop.
    SkillManager();
    // The skills act through `desktop` (tests).
    explicit SkillManager(std::shared_ptr<DesktopActions> desktop);

    // The skill registered under the id of the record's intent name; names outside the table get
    // the skill that answers that it cannot do this yet. Empty only for an id without a skill.
    std::shared_ptr<Skill> GetSkill(const IntentRecord& intent) const;

private:
    void Register(std::shared_ptr<Skill> skill);

    std::shared_ptr<SkillRouter> router_;
    std::map<std::int32_t, std::shared_ptr<Skill>> skills_;
};

}  // namespace skill
}  // namespace voice
}  // namespace libs
