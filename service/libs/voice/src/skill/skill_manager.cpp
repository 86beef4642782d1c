/*
 * Builds the set of skills and finds the one for a recognised intent. The constructor registers
 * each skill under its own id, and GetSkill has the router turn the intent's name into an id to
 * look up.
 */
#include "libs/voice/skill/skill_manager.h"

#include "libs/voice/skill/desktop_actions.h"
#include "libs/voice/skill/skills.h"

namespace libs {
namespace voice {
namespace skill {

SkillManager::SkillManager() : SkillManager(SessionDesktopActions()) {}

// The desktop is shared by the skills that act on it, so passing another implementation redirects
// them all.
SkillManager::SkillManager(std::shared_ptr<DesktopActions> desktop)
    : router_(std::make_shared<SkillRouter>()) {
    Register(std::make_shared<SkillNone>());
    Register(std::make_shared<SkillPage>(desktop));
    Register(std::make_shared<SkillVolume>(desktop));
    Register(std::make_shared<SkillShutdown>(desktop));
    Register(std::make_shared<SkillBackToDesktop>(desktop));
    Register(std::make_shared<SkillSearch>(desktop));
    Register(std::make_shared<SkillLaunchApp>(desktop));
    Register(std::make_shared<SkillTextInput>(desktop));
    Register(std::make_shared<SkillZn5Operation>(desktop));
    Register(std::make_shared<SkillInputSwitcher>(desktop));
    Register(std::make_shared<SkillWindowOperation>(desktop));
    Register(std::make_shared<SkillUndo>(desktop));
    Register(std::make_shared<SkillScreenOperation>(desktop));
}

void SkillManager::Register(std::shared_ptr<Skill> skill) {
    const std::int32_t id = skill->GetId();
    // A second skill with the same id replaces the first.
    skills_[id] = std::move(skill);
}

std::shared_ptr<Skill> SkillManager::GetSkill(const IntentRecord& intent) const {
    // Only the intent's name decides; its skillId and skillName are not consulted. An id without a
    // skill gives null, which the caller must handle.
    const auto found = skills_.find(router_->GetSkillId(intent.intent));
    return found == skills_.end() ? nullptr : found->second;
}

}  // namespace skill
}  // namespace voice
}  // namespace libs
