// The skills that ask the desktop for one thing: power-off, the desktop, the windows.
#include "libs/voice/skill/desktop_actions.h"
#include "libs/voice/skill/skills.h"
#include "skill/skill_outcome.h"

namespace libs {
namespace voice {
namespace skill {

SkillResult SkillNone::Run(const IntentRecord& /*intent*/, const std::string& /*text*/) {
    return {"该技能岚朵还在学习中哦", {}};
}

SkillResult SkillShutdown::Run(const IntentRecord& /*intent*/, const std::string& /*text*/) {
    return Outcome(Desktop().Shutdown(), "关机失败");
}

SkillResult SkillBackToDesktop::Run(const IntentRecord& /*intent*/, const std::string& /*text*/) {
    return Outcome(Desktop().ToggleDesktop(), "返回桌面失败");
}

SkillResult SkillWindowOperation::Run(const IntentRecord& intent, const std::string& /*text*/) {
    if (intent.intent == "close_application_window") {
        return Outcome(Desktop().CloseForegroundWindow(), "关闭窗口失败");
    }
    if (intent.intent == "restore_window") {
        Desktop().RestoreMinimizedWindows();
        return Agreed();
    }
    return NotMine("未知窗口操作");
}

}  // namespace skill
}  // namespace voice
}  // namespace libs
