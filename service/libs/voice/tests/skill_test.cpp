/*
 * Runs the skills against a FakeDesktop and checks their replies, their details and what they did
 * to the desktop. An intent name goes into an IntentRecord, the SkillManager picks the skill for
 * it, and the skill's Run gets the record with the recognised text; Runner wraps this path. Most
 * tests walk a table and build a new Runner for each row, so neither unused answers nor noted
 * calls reach the next one. Replies that come from a set of equal phrases are matched through the
 * markers kOk and kUnknown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>

#include "fake_desktop.h"
#include "libs/voice/skill/replies.h"
#include "libs/voice/skill/skill_manager.h"
#include "libs/voice/skill/skills.h"

namespace libs::voice::skill {
namespace {

using testing::FakeDesktop;
using Keys = std::vector<std::vector<std::uint16_t>>;

// The two markers are not replies themselves: ExpectReply turns them into a search of the matching
// list, and compares other texts literally.
constexpr const char* kOk = "<ok>";            // any agreement reply
constexpr const char* kUnknown = "<unknown>";  // any don't-know reply

// The array type fixes the size: a reply list with more or fewer than three entries no longer
// compiles here. The search compares text, not pointers, because one side is a std::string.
bool IsOneOf(const std::string& reply, const std::array<const char*, 3>& replies) {
    return std::find(replies.begin(), replies.end(), reply) != replies.end();
}

void ExpectReply(const std::string& reply, const std::string& expected, const std::string& what) {
    if (expected == kOk) {
        EXPECT_TRUE(IsOneOf(reply, kOkReplies)) << what << ": " << reply;
    } else if (expected == kUnknown) {
        EXPECT_TRUE(IsOneOf(reply, kUnknownReplies)) << what << ": " << reply;
    } else {
        EXPECT_EQ(reply, expected) << what;
    }
}

// Sets the name and the slots and leaves the record's other members at their defaults.
IntentRecord Intent(const std::string& name, std::vector<IntentSlot> slots = {}) {
    IntentRecord record;
    record.intent = name;
    record.slots = std::move(slots);
    return record;
}

struct Runner {
    // Must stay above the manager, which is built from it. The pointer is shared, so a test can
    // change the answers after the manager exists.
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    SkillManager manager{desktop};

    SkillResult Run(const std::string& intent, const std::string& text = {},
                    std::vector<IntentSlot> slots = {}) {
        const IntentRecord record = Intent(intent, std::move(slots));
        const std::shared_ptr<Skill> skill = manager.GetSkill(record);
        if (!skill) {
            // ADD_FAILURE is used because the ASSERT macros return without a value and so do not
            // compile in a function that has a result. The empty result lets the test go on to its
            // own checks.
            ADD_FAILURE() << "no skill for " << intent;
            return {};
        }
        return skill->Run(record, text);
    }
    // The virtual keys of each input call; key-up calls are marked with a leading 0xFFFF.
    Keys KeysSent() const {
        Keys calls;
        for (const auto& call : desktop->keyCalls) {
            std::vector<std::uint16_t> keys;
            // The first key decides for the whole call. A pressed and released pair 0x11, 0x5A
            // thus reads {0x11, 0x5A} and {0xFFFF, 0x11, 0x5A}; an empty call stays an empty list.
            if (!call.empty() && call.front().flags == common::utils::kKeyEventKeyUp) {
                keys.push_back(0xFFFF);
            }
            for (const auto& key : call) {
                keys.push_back(key.virtualKey);
            }
            calls.push_back(keys);
        }
        return calls;
    }
};

TEST(SkillRouter, MapsEveryIntentNameByteForByte) {
    struct Case {
        const char* intent;
        std::int32_t id;
    };
    // Names match exactly, so "Undo" and "undo " fall to id 0. The spellings "colud" and "easer"
    // are part of the names and must not be tidied up.
    const Case cases[] = {
        {"page_up", 1},
        {"page_down", 1},
        {"volumeup", 2},
        {"volumedown", 2},
        {"volumemute", 2},
        {"cancelmute", 2},
        {"volumemax", 2},
        {"volumemin", 2},
        {"dormancy", 3},
        {"back_to_desktop", 4},
        {"search_in_browser", 5},
        {"open_program", 6},
        {"text_input", 7},
        {"start_zn5_teaching", 8},
        {"end_zn5_teaching", 8},
        {"open_zn5_paint_board", 8},
        {"erase_zn5_paint_board", 8},
        {"zn5_paint_board_choose_method", 8},
        {"zn5_paint_board_pen_method", 8},
        {"zn5_paint_board_easer_method", 8},
        {"open_zn5_colud_courseware", 8},
        {"change_input_method", 9},
        {"close_application_window", 10},
        {"restore_window", 10},
        {"undo", 11},
        {"close_screen", 12},
        {"screen_shot", 12},
        {"bright_screen", 12},
        // Outside the table: letter case, spacing, the corrected spellings, nothing.
        {"Undo", 0},
        {"undo ", 0},
        {"open_zn5_cloud_courseware", 0},
        {"zn5_paint_board_eraser_method", 0},
        {"", 0},
        {"weather", 0},
    };
    const SkillRouter router;
    Runner runner;
    for (const Case& c : cases) {
        EXPECT_EQ(router.GetSkillId(c.intent), c.id) << c.intent;
        // The router's number and the id of the skill the manager returns are checked against the
        // same row, so the two cannot drift apart. An unknown name also gets a skill object, the
        // one with id 0, and not null.
        const auto skill = runner.manager.GetSkill(Intent(c.intent));
        ASSERT_NE(skill, nullptr) << c.intent;
        EXPECT_EQ(skill->GetId(), c.id) << c.intent;
    }
    // The manager shares one object per skill.
    EXPECT_EQ(runner.manager.GetSkill(Intent("page_up")),
              runner.manager.GetSkill(Intent("page_down")));
}

// Every answer a skill can give: its failure texts, its other-intent texts and its successes.
TEST(Skills, AnswerWithTheirRepliesAndFailureTexts) {
    struct Case {
        const char* intent;
        // Changes the new desktop before the skill runs; the fields it leaves alone let the calls
        // succeed.
        std::function<void(FakeDesktop&)> setUp;
        const char* text;
        const char* reply;
        const char* detail;
    };
    const auto none = [](FakeDesktop&) {};
    // Two failures, because chord skills release their keys even after a failed press; a page
    // skill stops after the first.
    const auto keysFail = [](FakeDesktop& d) { d.keyAnswers = {false, false}; };
    // The press succeeds and the release fails. For page_up that is a failure, while
    // change_input_method still agrees.
    const auto keyUpFails = [](FakeDesktop& d) { d.keyAnswers = {true, false}; };
    // Some rows are easy to misread. A search text of just the command word leaves no keyword and
    // is answered like a browser that did not start. text_input agrees even though both of its
    // input calls fail, and with nothing after the command word it gives a don't-know reply with
    // an empty detail. A volume level that cannot be read is answered like one that cannot be set.
    const Case cases[] = {
        {"Undo", none, "", "该技能岚朵还在学习中哦", ""},
        {"page_down", none, "", kOk, ""},
        {"page_down", keysFail, "", "向下翻译失败", "向下翻译失败"},
        {"page_up", keyUpFails, "", "向上翻译失败", "向上翻译失败"},
        {"volumeup", none, "", kOk, ""},
        {"volumeup", [](FakeDesktop& d) { d.hasVolume = false; }, "", "无法调节音量",
         "音频组件异常"},
        {"volumeup", [](FakeDesktop& d) { d.volumeAnswer = false; }, "", "音量调节失败",
         "音量调节失败"},
        {"volumedown", [](FakeDesktop& d) { d.level.reset(); }, "", "音量调节失败", "音量调节失败"},
        {"volumemute", [](FakeDesktop& d) { d.volumeAnswer = false; }, "", "音量禁音调节失败",
         "音量禁音调节失败"},
        {"dormancy", none, "", kOk, ""},
        {"dormancy", [](FakeDesktop& d) { d.shutdownAnswer = false; }, "", "关机失败", "关机失败"},
        {"back_to_desktop", [](FakeDesktop& d) { d.toggleAnswer = false; }, "", "返回桌面失败",
         "返回桌面失败"},
        {"search_in_browser", none, "搜索天气", kOk, ""},
        {"search_in_browser", [](FakeDesktop& d) { d.searchAnswer = false; }, "搜索天气",
         "启动浏览器失败", "启动浏览器失败"},
        {"search_in_browser", none, "搜索", "启动浏览器失败", "启动浏览器失败"},
        {"open_program", none, "", "未找到应用程序", "未找到应用程序"},
        {"text_input", keysFail, "输入你好", kOk, ""},
        {"text_input", none, "输入", kUnknown, ""},
        {"open_zn5_paint_board", none, "", kOk, ""},
        {"open_zn5_paint_board", [](FakeDesktop& d) { d.whiteboardInFront = false; }, "",
         "当前工作窗口不是Tavik白板5", "当前工作窗口不是Tavik白板5"},
        {"change_input_method", keyUpFails, "", kOk, ""},
        {"change_input_method", keysFail, "", "切换输入法失败", "切换输入法失败"},
        {"close_application_window", [](FakeDesktop& d) { d.closeAnswer = false; }, "",
         "关闭窗口失败", "关闭窗口失败"},
        {"restore_window", none, "", kOk, ""},
        {"undo", keysFail, "", "撤销失败", "撤销失败"},
        {"screen_shot", none, "", kOk, ""},
        {"screen_shot", [](FakeDesktop& d) { d.captureAnswer = false; }, "", "截屏失败",
         "截屏失败"},
        {"screen_shot", [](FakeDesktop& d) { d.desktopFolder.reset(); }, "", "截屏失败",
         "截屏失败"},
        {"bright_screen", [](FakeDesktop& d) { d.backlightSupported = false; }, "", "不支持亮屏",
         "不支持亮屏"},
        {"close_screen", [](FakeDesktop& d) { d.backlightSupported = false; }, "", "不支持熄屏",
         "不支持熄屏"},
        {"bright_screen", [](FakeDesktop& d) { d.backlightAnswer = false; }, "", "亮屏失败",
         "亮屏失败"},
        {"close_screen", [](FakeDesktop& d) { d.backlightAnswer = false; }, "", "熄屏失败",
         "熄屏失败"},
    };
    for (const Case& c : cases) {
        Runner runner;
        c.setUp(*runner.desktop);
        const SkillResult result = runner.Run(c.intent, c.text);
        ExpectReply(result.reply, c.reply, c.intent);
        EXPECT_EQ(result.detail, c.detail) << c.intent << " " << c.reply;
    }
}

// A skill handed an intent that is not one of its own answers with its other-intent text.
TEST(Skills, AnswerOtherIntentsWithTheirOwnText) {
    struct Case {
        // Used to fetch the skill only; the skill is then run with "undo", which belongs to
        // another one.
        const char* skillOf;
        const char* detail;
    };
    const Case cases[] = {{"page_up", "未知翻页操作"},
                          {"end_zn5_teaching", "未知ZN5快捷键操作"},
                          {"restore_window", "未知窗口操作"},
                          {"screen_shot", "未知屏幕操作"}};
    for (const Case& c : cases) {
        Runner runner;
        const auto skill = runner.manager.GetSkill(Intent(c.skillOf));
        ASSERT_NE(skill, nullptr) << c.skillOf;
        const SkillResult result = skill->Run(Intent("undo"), "");
        ExpectReply(result.reply, kUnknown, c.detail);
        EXPECT_EQ(result.detail, c.detail);
        // Refusing the intent must also leave the desktop alone: no keys, no saved picture, no
        // restored windows.
        EXPECT_TRUE(runner.desktop->keyCalls.empty()) << c.detail;
        EXPECT_TRUE(runner.desktop->saved.empty()) << c.detail;
        EXPECT_EQ(runner.desktop->restoreCalls, 0) << c.detail;
    }
}

TEST(Skills, PressTheirKeysDownThenUp) {
    constexpr std::uint16_t kUp = 0xFFFF;
    struct Case {
        const char* intent;
        // Answers of the input calls in order; an empty list lets them all succeed.
        std::deque<bool> answers;
        // One inner list per input call. Chords go down in a single call and up in a second one,
        // with the keys in the same order both times.
        Keys keys;
    };
    const Case cases[] = {
        {"page_up", {}, {{0x21}, {kUp, 0x21}}},
        {"page_down", {}, {{0x22}, {kUp, 0x22}}},
        // A page key whose press failed is not released.
        {"page_down", {false}, {{0x22}}},
        {"undo", {}, {{0x11, 0x5A}, {kUp, 0x11, 0x5A}}},
        // Chords are released even when the press failed, so no key stays held.
        {"undo", {false}, {{0x11, 0x5A}, {kUp, 0x11, 0x5A}}},
        {"change_input_method", {false}, {{0x11, 0xA0}, {kUp, 0x11, 0xA0}}},
        {"start_zn5_teaching", {}, {{0x10, 0x74}, {kUp, 0x10, 0x74}}},
        {"end_zn5_teaching", {}, {{0x1B}, {kUp, 0x1B}}},
        {"open_zn5_paint_board", {}, {{0x11, 0x42}, {kUp, 0x11, 0x42}}},
        {"erase_zn5_paint_board", {}, {{0x11, 0x45}, {kUp, 0x11, 0x45}}},
        {"zn5_paint_board_choose_method", {}, {{0x11, 0x4D}, {kUp, 0x11, 0x4D}}},
        {"zn5_paint_board_pen_method", {}, {{0x11, 0x50}, {kUp, 0x11, 0x50}}},
        {"zn5_paint_board_easer_method", {false}, {{0x11, 0x52}, {kUp, 0x11, 0x52}}},
        {"open_zn5_colud_courseware", {}, {{0x11, 0x4F}, {kUp, 0x11, 0x4F}}},
    };
    for (const Case& c : cases) {
        Runner runner;
        runner.desktop->keyAnswers = c.answers;
        runner.Run(c.intent);
        EXPECT_EQ(runner.KeysSent(), c.keys) << c.intent;
    }
    Runner elsewhere;
    // With another program in front the keys would land there, so none may be sent.
    elsewhere.desktop->whiteboardInFront = false;
    elsewhere.Run("open_zn5_paint_board");
    EXPECT_TRUE(elsewhere.desktop->keyCalls.empty());
}

TEST(SkillVolume, SetsTheNewLevel) {
    struct Case {
        const char* intent;
        std::uint8_t level;
        // Empty means that no level was set at all, which is what the two mute intents must show;
        // likewise an empty muted means the mute state was not touched.
        std::optional<std::uint8_t> set;
        std::optional<bool> muted;
    };
    // Steps are 10 and stop at the ends: 95 gives 100, and 9 gives 0 instead of wrapping round in
    // the unsigned byte. At 100 the level is set again all the same.
    const Case cases[] = {
        {"volumeup", 95, 100, {}},     {"volumeup", 100, 100, {}}, {"volumeup", 0, 10, {}},
        {"volumedown", 10, 0, {}},     {"volumedown", 9, 0, {}},   {"volumedown", 25, 15, {}},
        {"volumemax", 30, 100, {}},    {"volumemin", 30, 0, {}},   {"volumemute", 30, {}, true},
        {"cancelmute", 30, {}, false},
    };
    for (const Case& c : cases) {
        Runner runner;
        runner.desktop->level = c.level;
        runner.Run(c.intent);
        EXPECT_EQ(runner.desktop->levelSet, c.set) << c.intent << " at " << int(c.level);
        EXPECT_EQ(runner.desktop->muteSet, c.muted) << c.intent;
    }
}

TEST(SkillSearch, SearchesForTheTextAfterTheCommandWord) {
    // The command word is two characters of three UTF-8 bytes each, so this text is six bytes plus
    // a keyword of exactly the permitted length.
    const std::string longest = "搜索" + std::string(SkillSearch::kMaxKeywordBytes, 'a');
    struct Case {
        std::string text;
        std::optional<std::string> keyword;  // nothing: no search is made
    };
    // The cut is made after six bytes whatever they hold, so "abcdef" leaves nothing. In the third
    // row a and b take bytes 0 and 1 and the first character bytes 2 to 4; byte 6 lies inside the
    // second one, so the keyword starts at byte 8. A space after the command word is kept, and a
    // keyword one byte too long is refused, not shortened.
    const Case cases[] = {
        {"搜索今天的天气", std::string("今天的天气")},
        {"搜索 a&b", std::string(" a&b")},
        // The cut falls inside a character: it moves on to the next character.
        {"ab搜索天气", std::string("天气")},
        {"abcdef", std::nullopt},
        {"搜索", std::nullopt},
        {"搜", std::nullopt},
        {"", std::nullopt},
        {"搜索\xE5\xA4", std::nullopt},  // not UTF-8
        {longest, longest.substr(6)},
        {longest + "a", std::nullopt},
    };
    for (const Case& c : cases) {
        Runner runner;
        runner.Run("search_in_browser", c.text);
        if (c.keyword) {
            // Comparing the whole list also shows that the search was made exactly once.
            EXPECT_EQ(runner.desktop->searches, std::vector<std::string>{*c.keyword}) << c.text;
        } else {
            EXPECT_TRUE(runner.desktop->searches.empty()) << c.text;
        }
    }
}

TEST(SkillTextInput, TypesEachCharacterAfterTheCommandWord) {
    struct Case {
        std::string text;
        // A character outside the 16-bit range takes two code units, and both must go in the same
        // call, as in {0xD83D, 0xDE00}; the outer list is empty when nothing is typed.
        std::vector<std::vector<std::uint16_t>> typed;  // the code units of each input call
    };
    // The command word is counted in UTF-16 units here, not in bytes as for the search. A break
    // next to a typed space adds none of its own: in "b \n c" the two spaces come from the text.
    // U+2028 and U+0085 count as breaks, while 0x1B, 0x07 and 0x7F vanish. Text that is not valid
    // UTF-8 types nothing.
    const Case cases[] = {
        {"输入你好", {{0x4F60}, {0x597D}}},
        {"输入a b", {{'a'}, {' '}, {'b'}}},
        {"输入😀x", {{0xD83D, 0xDE00}, {'x'}}},
        // The command word is two code units, whatever they are.
        {"ab你", {{0x4F60}}},
        {"输入", {}},
        {"", {}},
        {"输入\xFF", {}},
        // Printable text only: a line break or tab between words is one space, none at the ends;
        // other control characters are dropped. Nothing presses Return or Tab.
        {"输入ls ~\n", {{'l'}, {'s'}, {' '}, {'~'}}},
        {"输入\r\n\t甲\r\n\r\n乙\t丙", {{0x7532}, {' '}, {0x4E59}, {' '}, {0x4E19}}},
        {"输入a \nb \n c\xE2\x80\xA8"
         "d",
         {{'a'}, {' '}, {'b'}, {' '}, {' '}, {'c'}, {' '}, {'d'}}},
        {"输入\x1B[A\x07\x7F\xC2\x85x", {{'['}, {'A'}, {' '}, {'x'}}},
        {"输入\n\t\r", {}},
    };
    for (const Case& c : cases) {
        Runner runner;
        runner.Run("text_input", c.text);
        std::vector<std::vector<std::uint16_t>> typed;
        for (const auto& call : runner.desktop->keyCalls) {
            std::vector<std::uint16_t> units;
            for (const auto& key : call) {
                // Unicode input carries the code unit in scanCode and leaves virtualKey at 0.
                // Since the flags must equal this one value, a key-up entry would fail the test.
                EXPECT_EQ(key.flags, common::utils::kKeyEventUnicode) << c.text;
                EXPECT_EQ(key.virtualKey, 0) << c.text;
                units.push_back(key.scanCode);
            }
            typed.push_back(units);
        }
        EXPECT_EQ(typed, c.typed) << c.text;
    }
}

TEST(SkillLaunchApp, LaunchesEveryKnownSlotValue) {
    Runner runner;
    // The third application is installed but not asked for, so it must not start. In the first
    // slot the second value is asked for but unknown: it is passed over and the reply still
    // agrees, because other values were launched.
    runner.desktop->apps = {"记事本", "calc.exe", "开始菜单"};
    IntentSlot first;
    first.value = {"记事本", "画图"};
    IntentSlot second;
    second.value = {"calc.exe"};
    const SkillResult result = runner.Run("open_program", "", {first, second});
    ExpectReply(result.reply, kOk, "open_program");
    EXPECT_EQ(runner.desktop->launched, (std::vector<std::string>{"记事本", "calc.exe"}));

    Runner unknown;
    IntentSlot other;
    other.value = {"画图"};
    EXPECT_EQ(unknown.Run("open_program", "", {other}).detail, "未找到应用程序");
    // The fake would note any launch, so an empty list shows that the unknown name was held back
    // before Launch.
    EXPECT_TRUE(unknown.desktop->launched.empty());
}

TEST(SkillScreenOperation, SavesTheScreenshotInTheDesktopFolderAfterTheClipboard) {
    Runner runner;
    runner.Run("screen_shot");
    // Fatal on a wrong count, because the next check reads the first entry.
    ASSERT_EQ(runner.desktop->saved.size(), 1u);
    EXPECT_TRUE(std::regex_match(runner.desktop->saved[0],
                                 std::regex("/home/user/Desktop/语音控制截图/[0-9a-f]{32}\\.png")))
        << runner.desktop->saved[0];
    EXPECT_EQ(runner.desktop->releaseCalls, 1);

    Runner clipboardHeld;
    clipboardHeld.desktop->clipboardAnswer = false;
    // A failed copy to the clipboard ends the skill before anything is saved, but the grab is
    // still released once.
    EXPECT_EQ(clipboardHeld.Run("screen_shot").detail, "截屏失败");
    EXPECT_TRUE(clipboardHeld.desktop->saved.empty());
    EXPECT_EQ(clipboardHeld.desktop->releaseCalls, 1);

    Runner backlight;
    backlight.Run("close_screen");
    // An optional without a value does not equal false, so this also proves that the backlight was
    // really switched.
    EXPECT_EQ(backlight.desktop->backlightSet, false);
    backlight.Run("bright_screen");
    EXPECT_EQ(backlight.desktop->backlightSet, true);
}

}  // namespace
}  // namespace libs::voice::skill
