// The skills that press keys: paging, the input method, undo and the whiteboard's shortcuts.
#include <map>

#include "libs/voice/skill/desktop_actions.h"
#include "libs/voice/skill/skills.h"
#include "skill/skill_outcome.h"

namespace libs {
namespace voice {
namespace skill {
namespace {

constexpr std::uint16_t kControl = 0x11;
constexpr std::uint16_t kLeftShift = 0xA0;
constexpr std::uint16_t kShift = 0x10;

// The whiteboard program that the whiteboard shortcuts are meant for.
constexpr const char* kWhiteboardProgram = "ZintuNote.exe";

// Presses and releases one key; the release only follows a press that was taken.
bool TapKey(DesktopActions& desktop, std::uint16_t key) {
    return PressKeys(desktop, {key}) && ReleaseKeys(desktop, {key});
}

// Presses the chord; the keys are always released, so none is left held. True when the press
// was taken.
bool PressChordAndRelease(DesktopActions& desktop, const std::vector<std::uint16_t>& keys) {
    const bool pressed = PressKeys(desktop, keys);
    ReleaseKeys(desktop, keys);
    return pressed;
}

struct PageKey {
    std::uint16_t key;
    const char* failureText;
};

const std::map<std::string, PageKey>& PageKeys() {
    static const std::map<std::string, PageKey> keys = {
        {"page_up", {0x21, "向上翻译失败"}},
        {"page_down", {0x22, "向下翻译失败"}},
    };
    return keys;
}

const std::map<std::string, std::vector<std::uint16_t>>& WhiteboardKeys() {
    static const std::map<std::string, std::vector<std::uint16_t>> keys = {
        {"start_zn5_teaching", {kShift, 0x74}},
        {"end_zn5_teaching", {0x1B}},
        {"open_zn5_paint_board", {kControl, 0x42}},
        {"erase_zn5_paint_board", {kControl, 0x45}},
        {"zn5_paint_board_choose_method", {kControl, 0x4D}},
        {"zn5_paint_board_pen_method", {kControl, 0x50}},
        {"zn5_paint_board_easer_method", {kControl, 0x52}},
        {"open_zn5_colud_courseware", {kControl, 0x4F}},
    };
    return keys;
}

}  // namespace

SkillResult SkillPage::Run(const IntentRecord& intent, const std::string& /*text*/) {
    const auto found = PageKeys().find(intent.intent);
    if (found == PageKeys().end()) {
        return NotMine("未知翻页操作");
    }
    return Outcome(TapKey(Desktop(), found->second.key), found->second.failureText);
}

SkillResult SkillInputSwitcher::Run(const IntentRecord& /*intent*/, const std::string& /*text*/) {
    return Outcome(PressChordAndRelease(Desktop(), {kControl, kLeftShift}), "切换输入法失败");
}

SkillResult SkillUndo::Run(const IntentRecord& /*intent*/, const std::string& /*text*/) {
    return Outcome(PressChordAndRelease(Desktop(), {kControl, 0x5A}), "撤销失败");
}

SkillResult SkillZn5Operation::Run(const IntentRecord& intent, const std::string& /*text*/) {
    const auto found = WhiteboardKeys().find(intent.intent);
    if (found == WhiteboardKeys().end()) {
        return NotMine("未知ZN5快捷键操作");
    }
    if (!Desktop().IsForegroundProcess(kWhiteboardProgram)) {
        return Failed("当前工作窗口不是Tavik白板5");
    }
    // The whiteboard gives no answer to a shortcut, so the input results are not looked at.
    PressChordAndRelease(Desktop(), found->second);
    return Agreed();
}

}  // namespace skill
}  // namespace voice
}  // namespace libs
