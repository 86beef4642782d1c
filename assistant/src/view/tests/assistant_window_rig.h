#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <QImage>
#include <QRect>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop_rig/rig_process.h"
#include "pen_simulator/pen_simulator.h"
#include "service_rig.h"
#include "x_window_probe.h"

namespace vellix::testing {

// The built VellixAssistant with its main window, against the real VellixService and the pen
// simulator, on a private X server of full-HD size (scale factor 1), with or without a window
// manager and under either of Qt Quick's backends. The tests look at the screen's own pixels,
// click through XTest as a user would, and save the pictures they looked at under screenshots/
// in the build folder.
class AssistantWindowTest : public ::testing::Test {
protected:
    struct Desktop {
        bool windowManager = false;
        bool softwareBackend = false;
    };

    void SetUp() override;
    void TearDown() override;

    // The service, on the test's X server as its desktop (hot keys) when asked.
    void StartService(bool onDesktop = false);
    // Starts openbox as the window manager and waits until it announces itself.
    void StartWindowManager();
    // The assistant, told that the first-run guide was seen, finding the service through its
    // discovery record; with the main window unless told otherwise.
    void StartAssistant(const Desktop& desktop, bool mainWindow = true);
    // Starts the assistant once more, as a user does, and waits until that second instance has
    // handed over to the first and ended.
    void StartAssistantAgain();
    void ConnectPen(pen_simulator::PenModel model, int battery);

    std::string AssistantLog() const;
    // Whether the assistant still runs, or how it ended (then reaped).
    std::string AssistantStatus();
    bool AwaitLog(const std::string& text);
    QImage Picture() const { return probe_->Picture(); }
    void Save(const std::string& name) const;
    void SaveScreen(const std::string& name) const;
    bool AwaitColour(const QRect& area, QRgb colour, bool shown);
    void Click(QPoint point) const { probe_->Click(point); }

    std::filesystem::path ButtonConfigFile() const;
    std::filesystem::path AssistantFolder() const;
    // The assistant's home folder (HOME), empty at its start.
    std::filesystem::path AssistantHome() const;
    std::vector<std::string> AssistantEnvironment(const Desktop& desktop) const;

    DesktopRig::XvfbServer xvfb_{"1920x1080x24"};
    std::unique_ptr<XWindowProbe> probe_;
    ServiceRig rig_;
    std::unique_ptr<pen_simulator::PenSimulator> simulator_;
    std::unique_ptr<DesktopRig::RigProcess> windowManager_;
    pid_t assistant_ = -1;
    Desktop assistantDesktop_;
    bool serviceStarted_ = false;
};

bool Near(QRgb a, QRgb b, int tolerance = 8);
// The middle of the pixels of that colour inside the area; nothing when there are fewer than 4.
std::optional<QPoint> FindColour(const QImage& picture, const QRect& area, QRgb colour);
// How many pixels of the area have that colour.
int CountColour(const QImage& picture, const QRect& area, QRgb colour, int tolerance = 8);

// Where the main window draws what the tests look for, in window coordinates (the 880 x 560
// content area sits 30 px inside the 940 x 620 window).
const QRect kBatteryArea(30 + 208, 30 + 12, 40, 24);
const QRect kBrushArea(30 + 520, 30 + 130, 360, 130);
// The close cross of the in-window connection popup (360 x 270, centred).
const QPoint kPopupClose(30 + 440 + 160 - 22, 30 + 280 - 115 + 22);
const QPoint kShortPressBox(30 + 735, 30 + 252);
// Below the long-press box, where only the open short-press list draws (its third entry).
const QRect kBelowShortPressBox(30 + 630, 30 + 332, 210, 30);
const QPoint kSecondShortPressEntry(30 + 735, 30 + 318);
const QPoint kThirdShortPressEntry(30 + 735, 30 + 350);
const QPoint kSettingsButton(30 + 800, 30 + 24);
const QPoint kMinimiseButton(30 + 828, 30 + 24);
const QRect kVersionMenu(30 + 732, 30 + 36, 120, 108);
const QPoint kProgramEntry(30 + 792, 30 + 70);
const QPoint kFirmwareEntry(30 + 792, 30 + 110);
const QPoint kGuideLink(30 + 726, 30 + 24);
const QRect kConnectionGuide(30 + 346, 30 + 35, 520, 391);
// The key-guide button, and the guide's panel (360 x 418, 40 px from the content area's right and
// 80 px from its top), white where no text is.
const QPoint kKeyGuideButton(30 + 158 + 60, 30 + 560 - 70 - 20);
const QRect kKeyGuidePanel(30 + 880 - 40 - 360 + 10, 30 + 80 + 10, 340, 398);
const QRgb kWhite = qRgb(0xFF, 0xFF, 0xFF);
// Where the toasts show their text (right of where a picker without a window manager may cover
// them), and the text's colour.
const QRect kToastText(400, 30 + 66, 300, 40);
const QRgb kToastTextColour = qRgb(0x2C, 0x31, 0x44);

// The short press offers an empty slot: the drop-down shows three entries, and its second entry
// is the service's option 2; the last entry of each list picks an application.
extern const char* const kButtonConfig;

}  // namespace vellix::testing
