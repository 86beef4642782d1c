#include "libs/voice/skill/desktop_actions.h"
#include "libs/voice/skill/skills.h"
#include "skill/skill_outcome.h"
#include "vorn/string/guid.h"

namespace libs {
namespace voice {
namespace skill {
namespace {

// A new file in the screenshot folder of the user's Desktop folder; nothing when nobody is
// logged on.
std::optional<std::string> NewScreenshotPath(DesktopActions& desktop) {
    const std::optional<std::string> desktopFolder = desktop.DesktopFolder();
    if (!desktopFolder) {
        return std::nullopt;
    }
    return *desktopFolder + "/" + SkillScreenOperation::kScreenshotFolder + "/" +
           Vorn::Guid::Create().ToString("", false) + ".png";
}

// Capture, clipboard, file, in this order; the first step that fails ends it.
bool TakeScreenshot(DesktopActions& desktop) {
    const std::optional<std::string> path = NewScreenshotPath(desktop);
    if (!path) {
        return false;
    }
    const std::unique_ptr<ScreenGrab> grab = desktop.NewScreenGrab();
    const bool saved = grab->Capture() && grab->CopyToClipboard() && grab->SaveAsPng(*path);
    grab->Release();
    return saved;
}

SkillResult SwitchBacklight(DesktopActions& desktop, bool on) {
    if (!desktop.IsBacklightSupported()) {
        return Failed(on ? "不支持亮屏" : "不支持熄屏");
    }
    return Outcome(desktop.SetBacklight(on), on ? "亮屏失败" : "熄屏失败");
}

}  // namespace

SkillResult SkillScreenOperation::Run(const IntentRecord& intent, const std::string& /*text*/) {
    if (intent.intent == "screen_shot") {
        return Outcome(TakeScreenshot(Desktop()), "截屏失败");
    }
    if (intent.intent == "bright_screen") {
        return SwitchBacklight(Desktop(), true);
    }
    if (intent.intent == "close_screen") {
        return SwitchBacklight(Desktop(), false);
    }
    return NotMine("未知屏幕操作");
}

}  // namespace skill
}  // namespace voice
}  // namespace libs
