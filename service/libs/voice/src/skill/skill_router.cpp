/*
 * Maps the intent name of an utterance to the id of the skill that handles it. The constructor
 * flattens a table of skills and their intent names into one lookup map, and GetSkillId only reads
 * that map.
 */
#include "libs/voice/skill/skill_router.h"

#include <initializer_list>

#include "libs/voice/skill/skills.h"

namespace libs {
namespace voice {
namespace skill {

SkillRouter::SkillRouter() {
    // The lists refer to arrays that live no longer than `rows`, so a Row must not be kept beyond
    // the constructor.
    struct Row {
        std::int32_t id;
        std::initializer_list<const char*> intents;
    };
    // The intent names are the speech service's own, spelling included.
    const Row rows[] = {
        {SkillPage::kId, {"page_up", "page_down"}},
        {SkillVolume::kId,
         {"volumeup", "volumedown", "volumemute", "cancelmute", "volumemax", "volumemin"}},
        {SkillShutdown::kId, {"dormancy"}},
        {SkillBackToDesktop::kId, {"back_to_desktop"}},
        {SkillSearch::kId, {"search_in_browser"}},
        {SkillLaunchApp::kId, {"open_program"}},
        {SkillTextInput::kId, {"text_input"}},
        {SkillZn5Operation::kId,
         {"start_zn5_teaching", "end_zn5_teaching", "open_zn5_paint_board", "erase_zn5_paint_board",
          "zn5_paint_board_choose_method", "zn5_paint_board_pen_method",
          "zn5_paint_board_easer_method", "open_zn5_colud_courseware"}},
        {SkillInputSwitcher::kId, {"change_input_method"}},
        {SkillWindowOperation::kId, {"close_application_window", "restore_window"}},
        {SkillUndo::kId, {"undo"}},
        {SkillScreenOperation::kId, {"close_screen", "screen_shot", "bright_screen"}},
    };
    for (const Row& row : rows) {
        for (const char* intent : row.intents) {
            ids_.emplace(intent, row.id);
        }
    }
}

std::int32_t SkillRouter::GetSkillId(const std::string& intentName) const {
    const auto found = ids_.find(intentName);
    // A name missing from the table, an empty one included, ends at SkillNone instead of an error,
    // so the caller gets an id in either case.
    return found == ids_.end() ? SkillNone::kId : found->second;
}

}  // namespace skill
}  // namespace voice
}  // namespace libs
