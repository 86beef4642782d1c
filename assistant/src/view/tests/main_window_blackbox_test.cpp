// The main window's settings against the real service and the pen simulator: the test finds
// controls by their colours in the window's picture and clicks them.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "assistant_window_rig.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/text_file.h"

namespace vellix::testing {
namespace {

using pen_simulator::Dongle;
using Vorn::Testing::Eventually;

const QRgb kOrange = qRgb(0xFF, 0x8B, 0x00);
const QRgb kSelectionRing = qRgb(0x1D, 0x70, 0xF2);
const QRgb kBatteryGreen = qRgb(0x00, 0xCC, 0x7E);
const QRgb kBatteryRed = qRgb(0xF5, 0x3F, 0x3F);

using MainWindowBlackboxTest = AssistantWindowTest;

TEST_F(MainWindowBlackboxTest, AColourClickReachesTheServiceAndThePenStateFollowsTheSimulator) {
    StartAssistant({});
    ConnectPen(pen_simulator::PenModel::QX2, 80);
    ASSERT_TRUE(AwaitColour(kBatteryArea, kBatteryGreen, true)) << AssistantLog();
    Save("window_qx2_connected");

    // The connection popup covers part of the brush choices until it is closed.
    Click(kPopupClose);
    ASSERT_TRUE(AwaitColour(kBrushArea, kOrange, true)) << "no orange colour choice";
    const auto orange = FindColour(Picture(), kBrushArea, kOrange);
    Click(*orange);
    const std::string settings = rig_.DataFolder() + "/VellixService.ini";
    EXPECT_TRUE(Eventually([&] {
        return Vorn::Testing::ReadText(settings).find("COLOR=1") != std::string::npos;
    })) << Vorn::Testing::ReadText(settings)
        << AssistantLog();
    // The page marks the choice with its ring.
    EXPECT_TRUE(AwaitColour(QRect(*orange - QPoint(15, 15), QSize(30, 30)), kSelectionRing, true));
    Save("window_qx2_orange_chosen");

    // The key guide beside the QX2 pen takes the settings' place, and goes again.
    Click(kKeyGuideButton);
    EXPECT_TRUE(Eventually([&] {
        return CountColour(Picture(), kKeyGuidePanel, kWhite, 2) > 100000;
    })) << "the key guide is not drawn";
    SaveScreen("key_guide_qx2");
    Click(kKeyGuideButton);
    EXPECT_TRUE(Eventually([&] {
        return CountColour(Picture(), kKeyGuidePanel, kWhite, 2) < 10000;
    })) << "the key guide did not go";

    simulator_->SendBattery(Dongle::External, 15);
    EXPECT_TRUE(AwaitColour(kBatteryArea, kBatteryRed, true));
    Save("window_qx2_low_battery");

    simulator_->DetachPen(Dongle::External);
    EXPECT_TRUE(AwaitColour(kBatteryArea, kBatteryRed, false));
    EXPECT_FALSE(FindColour(Picture(), kBatteryArea, kBatteryGreen).has_value());
    Save("window_no_pen");
}

TEST_F(MainWindowBlackboxTest, AQx1ChoiceReachesTheButtonFileAndTheListComesBack) {
    StartAssistant({});
    ConnectPen(pen_simulator::PenModel::QX1, 60);
    ASSERT_TRUE(AwaitLog("pressShort list: 3 entries, showing 0 (启动/退出批注)"))
        << AssistantLog();
    ASSERT_TRUE(AwaitColour(kBatteryArea, kBatteryGreen, true));
    Click(kPopupClose);

    const QImage closed = Picture();
    Click(kShortPressBox);
    ASSERT_TRUE(Eventually([&] {
        return Picture().copy(kBelowShortPressBox) != closed.copy(kBelowShortPressBox);
    })) << "the drop-down did not open";
    Save("window_qx1_list_open");
    Click(kSecondShortPressEntry);

    // The second entry shown is the service's option 2.
    EXPECT_TRUE(Eventually([&] {
        const std::string text = Vorn::Testing::ReadText(ButtonConfigFile().string());
        return !text.empty() && nlohmann::json::parse(text)["shortPress"]["selectedIndex"] == 2;
    })) << Vorn::Testing::ReadText(ButtonConfigFile().string());
    // Written only when a list push arrives: the service's answer, shown at position 1.
    EXPECT_TRUE(AwaitLog("pressShort list: 3 entries, showing 1 (播放/退出PPT)")) << AssistantLog();
    EXPECT_TRUE(Eventually([&] {
        return Picture().copy(kBelowShortPressBox) == closed.copy(kBelowShortPressBox);
    })) << "the drop-down did not close";
    Save("window_qx1_choice_made");
}

// Under a window manager, a main window the user minimised comes back, shown and in front, when
// a pen connects and when a toast tells something (the long press asks for the annotation
// plug-in, which is missing), however it was minimised.
TEST_F(MainWindowBlackboxTest, AMinimisedWindowComesBackWhenAPenConnectsAndOnAToast) {
    StartService(true);
    StartWindowManager();
    StartAssistant({true, false});
    auto state = [&] {
        return probe_->WindowManagerState() + (probe_->WindowViewable() ? ", shown" : ", hidden") +
               (probe_->WindowActive() ? ", active" : "");
    };
    auto minimised = [&] { return state() == "iconic, hidden"; };
    auto back = [&] { return state() == "normal, shown, active"; };
    struct Way {
        const char* name;
        std::function<void()> minimise;
    };
    const Way ways[] = {
        {"button", [&] { Click(kMinimiseButton); }},
        {"window_manager", [&] { probe_->Iconify(); }},
    };
    for (const auto& [way, minimise] : ways) {
        SCOPED_TRACE(std::string("minimised by its ") + way);
        minimise();
        ASSERT_TRUE(Eventually(minimised)) << state();
        ConnectPen(pen_simulator::PenModel::QX1, 60);
        EXPECT_TRUE(Eventually(back)) << "a pen connected; the window is " << state() << "\n"
                                      << AssistantLog();
        EXPECT_TRUE(AwaitColour(kBatteryArea, kBatteryGreen, true));
        SaveScreen(std::string("minimised_window_back_on_connection_") + way);

        minimise();
        ASSERT_TRUE(Eventually(minimised)) << state();
        simulator_->SendButton(Dongle::External, true);
        EXPECT_TRUE(Eventually(back)) << "a toast came; the window is " << state() << "\n"
                                      << AssistantLog();
        EXPECT_TRUE(Eventually([&] {
            return CountColour(Picture(), kToastText, kToastTextColour, 40) > 30;
        })) << "the toast does not show";
        SaveScreen(std::string("minimised_window_back_on_toast_") + way);

        simulator_->DetachPen(Dongle::External);
        ASSERT_TRUE(AwaitColour(kBatteryArea, kBatteryGreen, false));
    }
}

}  // namespace
}  // namespace vellix::testing
