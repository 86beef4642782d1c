// Every window the assistant opens besides its main window, on the screen of a private X server
// with the real service and the pen simulator: with and without a window manager, under both of
// Qt Quick's backends. What counts is what the screen shows (its own pixels), not the scene.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <string>

#include "assistant_window_rig.h"
#include "vorn/test_support/eventually.h"

namespace vellix::testing {
namespace {

using pen_simulator::Dongle;
using pen_simulator::PenModel;
using Vorn::Testing::Eventually;

const QRgb kBlue = qRgb(0x1D, 0x70, 0xF2);
const QRgb kBatteryGreen = qRgb(0x00, 0xCC, 0x7E);
const QRgb kWhite = qRgb(0xFF, 0xFF, 0xFF);
const QRgb kBlack = qRgb(0, 0, 0);
const QSize kUpdateDialog(400, 300);
// In the update dialog: its white panel (360 x 260, centred) and the blue button on it.
const QRect kDialogPanel(20 + 20, 20 + 20, 320, 140);
const QRect kDialogButton(20 + 150, 20 + 191, 100, 40);
const QPoint kDialogButtonMiddle(20 + 200, 20 + 211);
const QPoint kDialogClose(20 + 360 - 22, 20 + 22);
// The dialog's transparent edge, outside its rounded panel.
const QRect kDialogCorner(0, 0, 16, 16);

struct DesktopCase {
    const char* name;
    bool windowManager;
    bool softwareBackend;
};

std::string CaseName(const ::testing::TestParamInfo<DesktopCase>& info) {
    return info.param.name;
}

// The share of the area's pixels that differ between two pictures of the same size.
double ChangedShare(const QImage& before, const QImage& after, const QRect& area) {
    const QRect inside = area.intersected(before.rect()).intersected(after.rect());
    if (inside.isEmpty()) {
        return 0.0;
    }
    long changed = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            changed += Near(before.pixel(x, y), after.pixel(x, y), 4) ? 0 : 1;
        }
    }
    return static_cast<double>(changed) / (inside.width() * inside.height());
}

class SecondaryWindowsTest : public AssistantWindowTest,
                             public ::testing::WithParamInterface<DesktopCase> {
protected:
    std::string Shot(const std::string& what) const { return what + "_" + GetParam().name; }

    void StartWithPen(PenModel model) {
        if (GetParam().windowManager) {
            StartWindowManager();
        }
        StartAssistant({GetParam().windowManager, GetParam().softwareBackend});
        ConnectPen(model, 60);
        ASSERT_TRUE(AwaitColour(kBatteryArea, kBatteryGreen, true)) << AssistantLog();
        Click(kPopupClose);
    }

    // The version menu, painted at its place under the settings button.
    void OpenVersionMenu() {
        Click(kSettingsButton);
        ASSERT_TRUE(Eventually([&] {
            return CountColour(Picture(), kVersionMenu, kWhite, 2) > 2000;
        })) << "the version menu is not drawn";
    }

    // The update dialog of the entry, painted centred over the main window; closed again by
    // `closeAt` (dialog coordinates).
    void CheckUpdateDialog(QPoint entry, const std::string& name, QPoint closeAt) {
        OpenVersionMenu();
        Click(entry);
        std::optional<QRect> dialog;
        ASSERT_TRUE(Eventually([&] {
            return (dialog = probe_->WindowOfSize(kUpdateDialog)).has_value();
        })) << "no update dialog";
        const QPoint expected = probe_->WindowOrigin() + QPoint((940 - 400) / 2, (620 - 300) / 2);
        EXPECT_EQ(dialog->topLeft(), expected);
        auto dialogPicture = [&] { return probe_->ScreenPicture().copy(*dialog); };
        EXPECT_TRUE(Eventually([&] {
            const QImage picture = dialogPicture();
            return CountColour(picture, kDialogPanel, kWhite, 2) > 20000 &&
                   FindColour(picture, kDialogButton, kBlue).has_value();
        })) << "the update dialog is not drawn";
        SaveScreen(Shot(name));
        // No compositing manager runs: the dialog's translucent edge must not turn black.
        ASSERT_FALSE(probe_->CompositingManagerRunning());
        EXPECT_TRUE(Eventually([&] {
            return CountColour(dialogPicture(), kDialogCorner, kBlack, 24) == 0;
        })) << "a black edge around the update dialog";

        probe_->ClickOnScreen(dialog->topLeft() + closeAt);
        ASSERT_TRUE(Eventually([&] { return !probe_->WindowOfSize(kUpdateDialog).has_value(); }))
            << "the update dialog did not close";
        // The main window takes clicks again: the menu opens once more.
        OpenVersionMenu();
        probe_->ClickOnScreen(probe_->WindowOrigin() + QPoint(100, 300));
        EXPECT_TRUE(Eventually([&] {
            return CountColour(Picture(), kVersionMenu, kWhite, 2) < 200;
        })) << "the version menu did not close";
    }
};

TEST_P(SecondaryWindowsTest, TheMainWindowsOwnWindowsPaintAndGiveTheClicksBack) {
    StartWithPen(PenModel::QX1);

    // The menu's entries open the two update dialogs: the program's closes with its button,
    // the firmware's with its cross.
    CheckUpdateDialog(kProgramEntry, "update_dialog_program", kDialogButtonMiddle);
    CheckUpdateDialog(kFirmwareEntry, "update_dialog_firmware", kDialogClose);

    // The connection guide.
    const QImage withoutGuide = Picture();
    Click(kGuideLink);
    EXPECT_TRUE(Eventually([&] {
        return ChangedShare(withoutGuide, Picture(), kConnectionGuide) > 0.3;
    })) << "the connection guide is not drawn";
    Save(Shot("connection_guide"));
    probe_->ClickOnScreen(probe_->WindowOrigin() + QPoint(100, 500));
    EXPECT_TRUE(Eventually([&] {
        return ChangedShare(withoutGuide, Picture(), kConnectionGuide) < 0.05;
    })) << "the connection guide did not close";

    // The application picker of the short press's last entry.
    Click(kShortPressBox);
    ASSERT_TRUE(Eventually([&] {
        return ChangedShare(withoutGuide, Picture(), kBelowShortPressBox) > 0.1;
    })) << "the drop-down did not open";
    const QImage beforePicker = probe_->ScreenPicture();
    Click(kThirdShortPressEntry);
    std::optional<QRect> picker;
    ASSERT_TRUE(Eventually([&] {
        return (picker = probe_->WindowTitled("选择应用程序")).has_value();
    })) << "no application picker";
    EXPECT_TRUE(Eventually([&] {
        const QImage screen = probe_->ScreenPicture();
        return ChangedShare(beforePicker, screen, *picker) > 0.5 &&
               CountColour(screen, *picker, kBlack, 24) < picker->width() * picker->height() / 4;
    })) << "the application picker is not drawn";
    SaveScreen(Shot("application_picker"));
    probe_->PressKey("Escape");
    ASSERT_TRUE(Eventually([&] { return !probe_->WindowTitled("选择应用程序").has_value(); }))
        << "the application picker did not close";
    // The service sends its choice again, and the main window takes clicks.
    OpenVersionMenu();
    Save(Shot("after_picker"));
}

// The air-mouse ring, switched on by the pen's hot key on the service's desktop, over another
// program's white window with no compositing manager, then over the main window, which comes
// forward on a pen connection.
TEST_F(AssistantWindowTest, TheRingShowsWithoutABlackSquareOverOtherWindowsAndTheMainWindow) {
    const QRgb kRingOrange = qRgb(0xFF, 0x4D, 0x00);
    probe_->ShowPlainWindow(QRect(0, 0, 1920, 1080), kWhite);
    StartService(true);
    StartAssistant({});
    ASSERT_FALSE(probe_->CompositingManagerRunning());
    auto ringAround = [&](QPoint point) {
        return Eventually(
            [&] {
                return CountColour(probe_->ScreenPicture(),
                                   QRect(point - QPoint(50, 50), QSize(100, 100)),
                                   kRingOrange) > 500;
            },
            std::chrono::seconds(2));
    };

    const QPoint overWhite(1500, 800);
    probe_->MovePointer(overWhite);
    // The service grabs the hot keys while it starts: the chord is pressed until it is heard.
    bool shown = false;
    for (int attempt = 0; attempt < 15 && !shown; ++attempt) {
        probe_->PressChord({"Control_L", "Alt_L", "Shift_L", "3"});
        shown = ringAround(overWhite);
    }
    ASSERT_TRUE(shown) << "no ring";
    const QRect ringWindow(overWhite - QPoint(100, 100), QSize(200, 200));
    // Only the ring's own thin shadow may be dark; a black square would be most of the window.
    EXPECT_TRUE(Eventually([&] {
        return CountColour(probe_->ScreenPicture(), ringWindow, kBlack, 96) < 400;
    })) << "a black square around the ring";
    SaveScreen("air_mouse_ring_over_white");

    const QPoint overMainWindow = probe_->WindowOrigin() + QPoint(200, 450);
    probe_->MovePointer(overMainWindow);
    EXPECT_TRUE(ringAround(overMainWindow)) << "the ring is not over the main window";
    ConnectPen(PenModel::QX2, 80);
    ASSERT_TRUE(AwaitColour(kBatteryArea, kBatteryGreen, true));
    EXPECT_TRUE(ringAround(overMainWindow)) << "the ring went under the main window";
    SaveScreen("air_mouse_ring_over_main_window");
}

INSTANTIATE_TEST_SUITE_P(Desktops, SecondaryWindowsTest,
                         ::testing::Values(DesktopCase{"plain_x", false, false},
                                           DesktopCase{"window_manager", true, false},
                                           DesktopCase{"plain_x_software", false, true},
                                           DesktopCase{"window_manager_software", true, true}),
                         CaseName);

}  // namespace
}  // namespace vellix::testing
