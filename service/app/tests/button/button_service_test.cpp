#include "button/button_service.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "button/button_service_parts.h"
#include "button/plugin_folder.h"
#include "vorn/process/process_finder.h"
#include "vorn/system/scope_guard.h"
#include "vorn/test_support/eventually.h"

namespace {

using libs::button::ButtonService;
using libs::button::HotKeyAction;

constexpr const char* kNoApplication = "当前路径下无法找到设置的应用，请重新配置";
constexpr const char* kNoAnnotationPlugin = "未安装批注插件，请重新安装VellixAssistant";

struct ButtonServiceFixture : ::testing::Test, ButtonServiceParts {
    ButtonService service{parts};

    // The switch key as the hot-key receiver offers it: to the laser cursor, then the magnifier.
    void PressSwitchKey() {
        parts.cursor->OnKeyReceived(HotKeyAction::NextFunction);
        parts.magnifier->OnKeyReceived(HotKeyAction::NextFunction);
    }
};

// Each press runs the function its id names, and only the ids that belong to that press.
TEST_F(ButtonServiceFixture, PressesRunTheFunctionsOfThePressMap) {
    struct Case {
        int shortId, longId;
        bool slideShowAfterShort;
        std::vector<std::string> toasts;  // after a short, then a long press
    };
    const Case cases[] = {
        {0, 0, false, {}},  // nothing set yet: both presses only log
        {7, 6, true, {kNoAnnotationPlugin}},
        {8, 8, false, {kNoApplication, kNoApplication}},
        {6, 7, false, {}},  // annotation on the short press, slide show on the long: nothing
    };
    for (const auto& test : cases) {
        ButtonServiceParts fresh;
        ButtonService buttons(fresh.parts);
        if (test.shortId != 0) {
            ASSERT_TRUE(buttons.SetPressFunction(ButtonService::kShortPress, test.shortId));
            ASSERT_TRUE(buttons.SetPressFunction(ButtonService::kLongPress, test.longId));
        }
        buttons.SetApplicationPath("/nonexistent/short", "/nonexistent/long");
        buttons.ShortPress();
        EXPECT_EQ(fresh.parts.ppt->IsActive(), test.slideShowAfterShort) << test.shortId;
        buttons.LongPress();
        EXPECT_EQ(fresh.toasts, test.toasts) << test.shortId << "/" << test.longId;
    }
}

TEST_F(ButtonServiceFixture, RefusesPressKindsAndFunctionIdsItDoesNotKnow) {
    ASSERT_TRUE(service.SetPressFunction(ButtonService::kShortPress, 7));
    const std::pair<int, int> refused[] = {{1, 7}, {3, 8}, {-1, 6}, {0, 5}, {0, 9}, {2, -1}};
    for (const auto& entry : refused) {
        EXPECT_FALSE(service.SetPressFunction(entry.first, entry.second))
            << entry.first << "," << entry.second;
    }
    EXPECT_EQ(service.GetPressFunction(ButtonService::kShortPress), 7);
    EXPECT_EQ(service.GetPressFunction(ButtonService::kLongPress), 0);
    EXPECT_EQ(service.GetPressFunction(1), 0);
}

TEST_F(ButtonServiceFixture, InitializingTwiceRegistersTheSixHotKeysOnce) {
    service.Initialize();
    service.Initialize();
    EXPECT_EQ(notify->registered.size(), 6u);
    EXPECT_EQ(service.GetFunctionIndex(), 0);
}

TEST_F(ButtonServiceFixture, SwitchFunctionRefusesIndexesOtherThanCursorAndMagnifier) {
    ASSERT_TRUE(service.SwitchFunction(1));
    for (const int index : {2, 5, -1}) {
        EXPECT_FALSE(service.SwitchFunction(index)) << index;
        EXPECT_EQ(service.GetFunctionIndex(), 1);
    }
    EXPECT_TRUE(parts.magnifier->IsSelected());
    EXPECT_FALSE(parts.cursor->IsSelected());
}

// Selecting the magnifier from the interface, then pressing the switch key: at every step exactly
// one of the laser cursor and the magnifier is selected, so one on-key turns on one function.
TEST_F(ButtonServiceFixture, AfterSwitchingToTheMagnifierTheSwitchKeyKeepsOneFunctionSelected) {
    for (const bool spotlightFirst : {false, true}) {
        ButtonServiceParts fresh;
        ButtonService buttons(fresh.parts);
        fresh.parts.cursor->entryEnabled = true;
        fresh.parts.magnifier->entryEnabled = true;
        if (spotlightFirst) {
            fresh.parts.cursor->OnKeyReceived(HotKeyAction::NextFunction);
            fresh.parts.magnifier->OnKeyReceived(HotKeyAction::NextFunction);
            fresh.parts.cursor->OnKeyReceived(HotKeyAction::NextFunction);
            fresh.parts.magnifier->OnKeyReceived(HotKeyAction::NextFunction);
            ASSERT_EQ(fresh.parts.magnifier->Mode(), 1);
        }
        ASSERT_TRUE(buttons.SwitchFunction(1));
        for (int press = 1; press <= 7; ++press) {
            fresh.parts.cursor->OnKeyReceived(HotKeyAction::NextFunction);
            fresh.parts.magnifier->OnKeyReceived(HotKeyAction::NextFunction);
            EXPECT_NE(fresh.parts.cursor->IsSelected(), fresh.parts.magnifier->IsSelected())
                << "press " << press << (spotlightFirst ? " from the spotlight" : "");
        }
        std::vector<int> states;
        fresh.parts.cursor->stateChangedCallback = [&](int index, bool) {
            states.push_back(index);
        };
        fresh.parts.magnifier->stateChangedCallback = [&](int index, bool) {
            states.push_back(index);
        };
        fresh.parts.cursor->OnKeyReceived(HotKeyAction::FunctionOn);
        fresh.parts.magnifier->OnKeyReceived(HotKeyAction::FunctionOn);
        EXPECT_EQ(states.size(), 1u);
    }
}

// A stop of the service puts the user's cursors back, so the laser goes off, and leaves a running
// magnifier or spotlight plug-in alone; the plug-in ends when the magnifier function goes, as it
// does when the service ends.
TEST(ButtonServiceStopTest, TheLaserGoesOffAtTheStopAndThePlugInEndsWithTheMagnifierFunction) {
    for (const bool spotlight : {false, true}) {
        SCOPED_TRACE(spotlight ? "spotlight" : "magnifier");
        PluginFolder plugins;
        const std::string program = plugins.Install("DesktopMagnifier").string();
        const auto running = [&program] {
            return Vorn::Processes::FindByExecutable(program).size();
        };
        const Vorn::ScopeGuard endPlugIn([&program] {
            for (const pid_t pid : Vorn::Processes::FindByExecutable(program)) {
                kill(pid, SIGKILL);
            }
        });
        {
            ButtonServiceParts fresh;
            fresh.settings->SetInt("FUNCTION.KEY_INDEX", spotlight ? 2 : 1);
            fresh.parts.plugins = plugins.Scan();
            fresh.parts.magnifier = std::make_shared<libs::button::FunctionMagnifier>(
                fresh.settings, plugins.Programs());
            ButtonService buttons(fresh.parts);
            buttons.Initialize();
            fresh.parts.cursor->OnKeyReceived(HotKeyAction::FunctionOn);
            ASSERT_TRUE(buttons.SwitchFunction(ButtonService::kMagnifier));
            fresh.parts.magnifier->OnKeyReceived(HotKeyAction::FunctionOn);
            ASSERT_TRUE(Vorn::Testing::Eventually([&running] { return running() == 1; }))
                << "the plug-in did not start";
            EXPECT_EQ(plugins.RecordedArguments(),
                      spotlight ? std::vector<std::string>{"--light"} : std::vector<std::string>{});
            ASSERT_TRUE(fresh.parts.cursor->IsActive());

            buttons.Close();
            EXPECT_FALSE(fresh.parts.cursor->IsActive());
            EXPECT_EQ(running(), 1u) << "after the stop";
        }
        EXPECT_TRUE(Vorn::Testing::Eventually([&running] { return running() == 0; }))
            << "the plug-in runs on after the magnifier function";
    }
}

}  // namespace
