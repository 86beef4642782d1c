/*
 * Drives FunctionCursor with key actions, against settings held in memory and a cursor theme
 * backed by a map, then checks selection, activity and the saved index. The callbacks append to
 * one list of events, so a comparison covers both what was reported and in which order. The saved
 * index must be in the settings before the function is constructed, as the selection is expected
 * to follow from it at once.
 */
#include "button/function_cursor.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "button/cur_writer.h"
#include "button/no_desktop.h"
#include "button/system_mouse_cursor_theme.h"
#include "vorn/config/memory_configuration.h"

namespace {

using libs::button::FunctionCursor;
using libs::button::HotKeyAction;

// Reading a role that was not set yields an empty string, because the map's operator[] inserts
// one.
struct NullStore : system_mouse_cursor::CursorStore {
    std::string Get(const std::string& role) override { return values[role]; }
    void Set(const std::string& role, const std::string& value) override { values[role] = value; }
    std::map<std::string, std::string> values;
};

struct CursorFunctionFixture : ::testing::Test {
    const NoDesktop noDesktop;

    // A negative index leaves the key unwritten, as in settings that never saved a function. The
    // callbacks capture the fixture, so the returned function must not outlive it.
    std::unique_ptr<FunctionCursor> Make(int savedIndex) {
        if (savedIndex >= 0) {
            settings->SetInt("FUNCTION.KEY_INDEX", savedIndex);
        }
        auto function = std::make_unique<FunctionCursor>(
            settings, std::make_shared<system_mouse_cursor::SystemMouseCursorTheme>(
                          "/nonexistent", std::make_unique<NullStore>()));
        function->entryEnabled = true;
        function->stateChangedCallback = [this](int index, bool on) {
            events.push_back("state " + std::to_string(index) + (on ? " on" : " off"));
        };
        function->cursorShownCallback = [this](bool show) {
            events.push_back(show ? "cursor shown" : "cursor hidden");
        };
        function->functionSwitchedCallback = [this](int index) {
            events.push_back("switched " + std::to_string(index));
        };
        return function;
    }

    std::shared_ptr<Vorn::MemoryConfiguration> settings =
        std::make_shared<Vorn::MemoryConfiguration>();
    std::vector<std::string> events;
};

// The function key moves laser cursor -> magnifier -> spotlight -> laser cursor; the laser
// cursor is selected again on the third press after it was left, and saves index 0 then.
TEST_F(CursorFunctionFixture, SwitchPressesCycleBackToTheLaserCursor) {
    struct Case {
        int saved;
        int pressesUntilSelected;
    };
    // From saved 1 the presses give 2, then 0, so the second selects the laser cursor; from 2 the
    // first does. An unset key behaves as 0 and needs the full round of three.
    for (const Case& c : std::vector<Case>{{-1, 3}, {0, 3}, {1, 2}, {2, 1}}) {
        events.clear();
        settings = std::make_shared<Vorn::MemoryConfiguration>();
        auto function = Make(c.saved);
        if (c.saved <= 0) {
            EXPECT_TRUE(function->IsSelected());
        }
        for (int press = 1; press <= c.pressesUntilSelected; ++press) {
            EXPECT_EQ(function->IsSelected(), press == 1 && c.saved <= 0) << c.saved;
            function->OnKeyReceived(HotKeyAction::NextFunction);
        }
        EXPECT_TRUE(function->IsSelected()) << c.saved;
        // Presses that pass through the other two functions report nothing here.
        EXPECT_EQ(events, std::vector<std::string>{"switched 0"}) << c.saved;
        EXPECT_EQ(settings->GetInt("FUNCTION.KEY_INDEX"), 0);
    }
}

TEST_F(CursorFunctionFixture, ADisabledFunctionKeyDoesNotSwitch) {
    // Index 2 is one press away from the laser cursor. Had the disabled press counted, the second
    // would have moved on to 1 and left the function unselected.
    auto function = Make(2);
    function->entryEnabled = false;
    function->OnKeyReceived(HotKeyAction::NextFunction);
    function->entryEnabled = true;
    function->OnKeyReceived(HotKeyAction::NextFunction);
    EXPECT_TRUE(function->IsSelected());  // the one enabled press was the third
}

// On and off reach the function only while it is selected, and report in order.
TEST_F(CursorFunctionFixture, OnAndOffOnlyWhileSelected) {
    auto function = Make(1);
    function->OnKeyReceived(HotKeyAction::FunctionOn);
    EXPECT_FALSE(function->IsActive());
    EXPECT_TRUE(events.empty());
    // Selecting directly reports no switch: the events below hold no "switched 0".
    function->SetSelected(true);
    function->OnKeyReceived(HotKeyAction::FunctionOn);
    EXPECT_TRUE(function->IsActive());
    function->OnKeyReceived(HotKeyAction::FunctionOff);
    EXPECT_FALSE(function->IsActive());
    EXPECT_EQ(events, (std::vector<std::string>{"state 0 on", "cursor shown", "state 0 off",
                                                "cursor hidden"}));
}

// A store that refuses the switch's write costs the saving only.
TEST_F(CursorFunctionFixture, TheSwitchSurvivesASettingsStoreWithoutLayer) {
    // No callbacks are set either, so the third press has to cope with an unset switch callback as
    // well as null settings.
    FunctionCursor function(nullptr, std::make_shared<system_mouse_cursor::SystemMouseCursorTheme>(
                                         "/nonexistent", std::make_unique<NullStore>()));
    function.entryEnabled = true;
    for (int press = 0; press < 3; ++press) {
        EXPECT_NO_THROW(function.OnKeyReceived(HotKeyAction::NextFunction));
    }
    EXPECT_TRUE(function.IsSelected());
}

}  // namespace
