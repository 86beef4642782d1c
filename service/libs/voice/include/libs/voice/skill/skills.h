#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "libs/voice/skill/skill.h"

namespace libs {
namespace voice {
namespace skill {

class DesktopActions;

// A skill that acts on the desktop through DesktopActions.
class DesktopSkill : public Skill {
public:
    DesktopSkill(std::int32_t id, std::shared_ptr<DesktopActions> desktop)
        : Skill(id), desktop_(std::move(desktop)) {}

protected:
    DesktopActions& Desktop() const { return *desktop_; }

private:
    std::shared_ptr<DesktopActions> desktop_;
};

// Every intent outside the intent table: says that it cannot do this yet.
class SkillNone : public Skill {
public:
    static constexpr std::int32_t kId = 0;
    SkillNone() : Skill(kId) {}
    SkillResult Run(const IntentRecord& intent, const std::string& text) override;
};

// "page_up", "page_down": the Page Up or Page Down key.
class SkillPage : public DesktopSkill {
public:
    static constexpr std::int32_t kId = 1;
    explicit SkillPage(std::shared_ptr<DesktopActions> desktop)
        : DesktopSkill(kId, std::move(desktop)) {}
    SkillResult Run(const IntentRecord& intent, const std::string& text) override;
};

// Louder, softer, loudest, silent, mute and unmute.
class SkillVolume : public DesktopSkill {
public:
    static constexpr std::int32_t kId = 2;
    explicit SkillVolume(std::shared_ptr<DesktopActions> desktop)
        : DesktopSkill(kId, std::move(desktop)) {}
    SkillResult Run(const IntentRecord& intent, const std::string& text) override;
};

// "dormancy": powers the machine off.
class SkillShutdown : public DesktopSkill {
public:
    static constexpr std::int32_t kId = 3;
    explicit SkillShutdown(std::shared_ptr<DesktopActions> desktop)
        : DesktopSkill(kId, std::move(desktop)) {}
    SkillResult Run(const IntentRecord& intent, const std::string& text) override;
};

// "back_to_desktop": shows the desktop.
class SkillBackToDesktop : public DesktopSkill {
public:
    static constexpr std::int32_t kId = 4;
    explicit SkillBackToDesktop(std::shared_ptr<DesktopActions> desktop)
        : DesktopSkill(kId, std::move(desktop)) {}
    SkillResult Run(const IntentRecord& intent, const std::string& text) override;
};

// "search_in_browser": searches the web for what follows the command word.
class SkillSearch : public DesktopSkill {
public:
    static constexpr std::int32_t kId = 5;
    // The longest keyword that is searched for, in bytes.
    static constexpr std::size_t kMaxKeywordBytes = 1024;
    explicit SkillSearch(std::shared_ptr<DesktopActions> desktop)
        : DesktopSkill(kId, std::move(desktop)) {}
    SkillResult Run(const IntentRecord& intent, const std::string& text) override;
};

// "open_program": launches every application named in the slots.
class SkillLaunchApp : public DesktopSkill {
public:
    static constexpr std::int32_t kId = 6;
    explicit SkillLaunchApp(std::shared_ptr<DesktopActions> desktop)
        : DesktopSkill(kId, std::move(desktop)) {}
    SkillResult Run(const IntentRecord& intent, const std::string& text) override;
};

// "text_input": types what follows the command word.
class SkillTextInput : public DesktopSkill {
public:
    static constexpr std::int32_t kId = 7;
    explicit SkillTextInput(std::shared_ptr<DesktopActions> desktop)
        : DesktopSkill(kId, std::move(desktop)) {}
    SkillResult Run(const IntentRecord& intent, const std::string& text) override;
};

// The whiteboard program's shortcuts, while it is in front.
class SkillZn5Operation : public DesktopSkill {
public:
    static constexpr std::int32_t kId = 8;
    explicit SkillZn5Operation(std::shared_ptr<DesktopActions> desktop)
        : DesktopSkill(kId, std::move(desktop)) {}
    SkillResult Run(const IntentRecord& intent, const std::string& text) override;
};

// "change_input_method": Ctrl + left Shift.
class SkillInputSwitcher : public DesktopSkill {
public:
    static constexpr std::int32_t kId = 9;
    explicit SkillInputSwitcher(std::shared_ptr<DesktopActions> desktop)
        : DesktopSkill(kId, std::move(desktop)) {}
    SkillResult Run(const IntentRecord& intent, const std::string& text) override;
};

// Closes the window in front, or restores the minimised windows.
class SkillWindowOperation : public DesktopSkill {
public:
    static constexpr std::int32_t kId = 10;
    explicit SkillWindowOperation(std::shared_ptr<DesktopActions> desktop)
        : DesktopSkill(kId, std::move(desktop)) {}
    SkillResult Run(const IntentRecord& intent, const std::string& text) override;
};

// "undo": Ctrl + Z.
class SkillUndo : public DesktopSkill {
public:
    static constexpr std::int32_t kId = 11;
    explicit SkillUndo(std::shared_ptr<DesktopActions> desktop)
        : DesktopSkill(kId, std::move(desktop)) {}
    SkillResult Run(const IntentRecord& intent, const std::string& text) override;
};

// A screenshot to the clipboard and the Desktop folder; the panel backlight on or off.
class SkillScreenOperation : public DesktopSkill {
public:
    static constexpr std::int32_t kId = 12;
    // The folder inside the user's Desktop folder that screenshots are saved in.
    static constexpr const char* kScreenshotFolder = "语音控制截图";
    explicit SkillScreenOperation(std::shared_ptr<DesktopActions> desktop)
        : DesktopSkill(kId, std::move(desktop)) {}
    SkillResult Run(const IntentRecord& intent, const std::string& text) override;
};

}  // namespace skill
}  // namespace voice
}  // namespace libs
