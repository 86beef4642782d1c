#include "libs/voice/skill/desktop_actions.h"
#include "libs/voice/skill/skills.h"
#include "skill/skill_outcome.h"

namespace libs {
namespace voice {
namespace skill {

SkillResult SkillLaunchApp::Run(const IntentRecord& intent, const std::string& /*text*/) {
    // Read afresh each time, so that applications installed meanwhile are found.
    const std::unique_ptr<AppCatalog> apps = Desktop().LoadApps();
    bool found = false;
    for (const IntentSlot& slot : intent.slots) {
        for (const std::string& name : slot.value) {
            if (apps->Contains(name)) {
                // One utterance may name several applications; each is started.
                apps->Launch(name);
                found = true;
            }
        }
    }
    return Outcome(found, "未找到应用程序");
}

}  // namespace skill
}  // namespace voice
}  // namespace libs
