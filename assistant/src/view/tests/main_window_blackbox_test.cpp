// The built VellixAssistant with its main window, against the real VellixService and the pen
// simulator, on a private X server of full-HD size (scale factor 1). The test clicks through XTest
// as a user would, finds controls by their colours in the window's picture, and saves the pictures
// it looked at under screenshots/ in the build folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QImage>
#include <QRect>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "assistant_launch.h"
#include "desktop_rig/rig_process.h"
#include "pen_simulator/pen_simulator.h"
#include "service_rig.h"
#include "service_test_support.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/text_file.h"
#include "x_window_probe.h"

namespace vellix::testing {
namespace {

using pen_simulator::Dongle;
using Vorn::Testing::Eventually;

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

const QRgb kOrange = qRgb(0xFF, 0x8B, 0x00);
const QRgb kSelectionRing = qRgb(0x1D, 0x70, 0xF2);
const QRgb kBatteryGreen = qRgb(0x00, 0xCC, 0x7E);
const QRgb kBatteryRed = qRgb(0xF5, 0x3F, 0x3F);

// The short press offers an empty slot: the drop-down shows three entries, and its second entry
// is the service's option 2.
const std::string kButtonConfig =
    R"({"longPress":{"appPath":"","options":["启动/退出批注","打开应用"],"selectedIndex":0},)"
    R"("shortPress":{"appPath":"","options":["启动/退出批注","","播放/退出PPT","打开应用"],)"
    R"("selectedIndex":0}})";

bool Near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 8 && std::abs(qGreen(a) - qGreen(b)) <= 8 &&
           std::abs(qBlue(a) - qBlue(b)) <= 8;
}

// The middle of the pixels of that colour inside the area; nothing when there are none.
std::optional<QPoint> FindColour(const QImage& picture, const QRect& area, QRgb colour) {
    long sumX = 0;
    long sumY = 0;
    long count = 0;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (Near(picture.pixel(x, y), colour)) {
                sumX += x;
                sumY += y;
                ++count;
            }
        }
    }
    if (count < 4) {
        return std::nullopt;
    }
    return QPoint(static_cast<int>(sumX / count), static_cast<int>(sumY / count));
}

class MainWindowBlackboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb_.Running()) << xvfb_.Problem();
        probe_ = std::make_unique<XWindowProbe>(xvfb_.Display());
        ASSERT_TRUE(probe_->Usable()) << "no X display with the XTest extension";
        std::filesystem::create_directories(kShotFolder);

        simulator_ = std::make_unique<pen_simulator::PenSimulator>(rig_.Folder());
        UsePenSimulator(rig_, *simulator_);
        rig_.SetEnvironment("VORN_DESKTOP_DISPLAY", "");
        std::filesystem::create_directories(ButtonConfigFile().parent_path());
        Vorn::Testing::WriteText(ButtonConfigFile().string(), kButtonConfig);
        ASSERT_TRUE(rig_.Start());
    }
    void TearDown() override {
        if (assistant_ > 0) {
            kill(assistant_, SIGKILL);
            waitpid(assistant_, nullptr, 0);
        }
        rig_.Stop();
    }

    std::filesystem::path ButtonConfigFile() const {
        return std::filesystem::path(rig_.Folder()) / "data/VellixService/button_config.json";
    }
    std::filesystem::path AssistantFolder() const {
        return std::filesystem::path(rig_.Folder()) / "assistant";
    }

    // The assistant with its main window, told that the first-run guide was seen, finding the
    // service through the service's discovery record.
    void StartAssistant() {
        const auto data = AssistantFolder() / "data";
        std::filesystem::create_directories(data / "tavik/VellixAssistant");
        std::filesystem::create_directories(AssistantFolder() / "events");
        Vorn::Testing::WriteText((data / "tavik/VellixAssistant/VellixAssistant.ini").string(),
                                 "[Vellix]\nshowUserGuid=false\n");
        assistant_ = LaunchAssistant(
            {
                "DISPLAY=" + xvfb_.Display(),
                "QT_QPA_PLATFORM=xcb",
                "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (AssistantFolder() / "no-bus").string(),
                "VORN_REGISTRY_DIR=" + rig_.Folder() + "/registry",
                "VORN_DISCOVERY_INTERVAL_MS=100",
                "VORN_NAMED_EVENTS_DIR=" + (AssistantFolder() / "events").string(),
                "APPDATA=" + data.string(),
                "PROGRAMDATA=" + data.string(),
            },
            {"--mainwindow"});
        ASSERT_GT(assistant_, 0);
        ASSERT_TRUE(Eventually([&] { return probe_->FindWindow(QSize(940, 620)); }))
            << AssistantLog();
    }

    std::string AssistantLog() const {
        std::string text;
        std::error_code ignored;
        const auto folder = AssistantFolder() / "data/tavik/VellixAssistant/log";
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
            text += Vorn::Testing::ReadText(entry.path().string());
        }
        return text;
    }
    bool AwaitLog(const std::string& text) {
        return Eventually([&] { return AssistantLog().find(text) != std::string::npos; });
    }

    QImage Picture() const { return probe_->Picture(); }
    void Save(const std::string& name) {
        EXPECT_TRUE(Picture().save(QString::fromStdString(kShotFolder + "/" + name + ".png")));
    }
    bool AwaitColour(const QRect& area, QRgb colour, bool shown) {
        return Eventually([&] { return FindColour(Picture(), area, colour).has_value() == shown; });
    }

    void Click(QPoint point) const { probe_->Click(point); }

    void ConnectPen(pen_simulator::PenModel model, int battery) {
        pen_simulator::PenProfile profile;
        profile.model = model;
        profile.battery = static_cast<std::uint8_t>(battery);
        simulator_->AttachPen(Dongle::External, profile);
        simulator_->Present(Dongle::External);
    }

    const std::string kShotFolder = VELLIX_WINDOW_SHOT_DIR;
    DesktopRig::XvfbServer xvfb_{"1920x1080x24"};
    std::unique_ptr<XWindowProbe> probe_;
    ServiceRig rig_;
    std::unique_ptr<pen_simulator::PenSimulator> simulator_;
    pid_t assistant_ = -1;
};

TEST_F(MainWindowBlackboxTest, AColourClickReachesTheServiceAndThePenStateFollowsTheSimulator) {
    StartAssistant();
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

    simulator_->SendBattery(Dongle::External, 15);
    EXPECT_TRUE(AwaitColour(kBatteryArea, kBatteryRed, true));
    Save("window_qx2_low_battery");

    simulator_->DetachPen(Dongle::External);
    EXPECT_TRUE(AwaitColour(kBatteryArea, kBatteryRed, false));
    EXPECT_FALSE(FindColour(Picture(), kBatteryArea, kBatteryGreen).has_value());
    Save("window_no_pen");
}

TEST_F(MainWindowBlackboxTest, AQx1ChoiceReachesTheButtonFileAndTheListComesBack) {
    StartAssistant();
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

}  // namespace
}  // namespace vellix::testing
