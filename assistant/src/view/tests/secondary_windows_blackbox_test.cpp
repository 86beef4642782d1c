// Every window the assistant opens besides its main window, on the screen of a private X server
// with the real service and the pen simulator: with and without a window manager, under both of
// Qt Quick's backends. What counts is what the screen shows (its own pixels), not the scene. Each
// desktop set-up starts the programs twice: once with the main window, whose own windows and the
// popups over it open in turn, and once without it, as the assistant runs at login, for the
// popups that only show then; the main window must take clicks after each window has gone.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "assistant_window_rig.h"
#include "vorn/speech_service/fake_speech_service.h"
#include "vorn/speech_service/mosquitto_broker.h"
#include "vorn/speech_service/msbc_frames.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/text_file.h"
#include "vorn/testing/local_client.h"
#include "vorn/update_server/update_server_rig.h"

namespace vellix::testing {
namespace {

using pen_simulator::Dongle;
using pen_simulator::PenModel;
using Vorn::Testing::Eventually;

const QRgb kBlue = qRgb(0x1D, 0x70, 0xF2);
const QRgb kBatteryGreen = qRgb(0x00, 0xCC, 0x7E);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kRingOrange = qRgb(0xFF, 0x4D, 0x00);
// The desktop behind the windows: the windows' transparent parts must show it.
const QRgb kDesktop = qRgb(0x5A, 0x8C, 0x6E);
const QSize kScreen(1920, 1080);

// In the main window: the white panel of its connection popup.
const QRect kConnectionPopupPanel(30 + 440 - 160, 30 + 280 - 115, 320, 230);

const QSize kUpdateDialog(400, 300);
// In the update dialog: its white panel (360 x 260, centred) and the blue button on it.
const QRect kDialogPanel(20 + 20, 20 + 20, 320, 140);
const QRect kDialogButton(20 + 150, 20 + 191, 100, 40);
const QPoint kDialogButtonMiddle(20 + 200, 20 + 211);
const QPoint kDialogClose(20 + 360 - 22, 20 + 22);
// The dialog's transparent edge, outside its rounded panel.
const QRect kDialogCorner(0, 0, 16, 16);

// The pairing prompt: its white panel (320 x 230, centred) with the cancel and connect buttons.
const QSize kPairingPrompt(360, 270);
const QRect kPromptPanel(20 + 20, 20 + 20, 280, 120);
const QRect kPromptConnectButton(20 + 168, 20 + 166, 100, 40);
const QPoint kPromptCancel(20 + 50 + 50, 20 + 166 + 20);

// A popup over the desktop, closed by a click: its place on the screen, its panel and the panel's
// colour, and a part of the window where nothing is drawn (or only a soft shadow), which must
// show the desktop. Places inside the window are in window coordinates.
struct PopupOverTheDesktop {
    const char* name;
    QRect place;
    QRect panel;
    QRgb panelColour;
    int panelTolerance;
    QRect undrawn;
    QPoint close;
};

// The connection toast in the screen's corner: its white panel, and the strip beside it.
const PopupOverTheDesktop kConnectionToastPopup = {
    "connection_toast",
    QRect(kScreen.width() - 336, kScreen.height() - 456, 336, 456),
    QRect(0, 0, 304, 424),
    qRgb(0xFF, 0xFF, 0xFF),
    2,
    QRect(312, 0, 24, 456),
    QPoint(304 - 12 - 16, 12 + 16)};
// The voice overlay at the screen's right edge: its dark panel at the top, and the window's
// transparent rest below it.
const PopupOverTheDesktop kVoiceOverlayPopup = {"voice_overlay",
                                                QRect(kScreen.width() - 24 - 360, 40, 360, 900),
                                                QRect(0, 0, 360, 100),
                                                qRgb(0x1F, 0x26, 0x2D),
                                                4,
                                                QRect(0, 300, 360, 600),
                                                QPoint(360 - 10 - 8, 10 + 8)};

// The mode hint and the function-key notice, centred at the top of the screen.
const QSize kModeHint(232, 84);
const QRgb kChosenModeMark = qRgb(0x33, 0x33, 0x33);
const QRect kTopOfScreen(0, 0, 1920, 150);

const std::vector<std::string> kOnKey = {"Control_L", "Alt_L", "Shift_L", "3"};
const std::vector<std::string> kOffKey = {"Control_L", "Alt_L", "Shift_L", "4"};
const std::vector<std::string> kModeKey = {"Control_L", "Alt_L", "Shift_L", "2"};

struct DesktopCase {
    const char* name;
    bool windowManager;
    bool softwareBackend;
};

// Names the case in the test list instead of its bytes.
void PrintTo(const DesktopCase& desktop, std::ostream* out) {
    *out << desktop.name;
}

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

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The share of the area's pixels that have that colour.
double ColourShare(const QImage& picture, const QRect& area, QRgb colour, int tolerance = 8) {
    const QRect inside = area.intersected(picture.rect());
    if (inside.isEmpty()) {
        return 0.0;
    }
    return static_cast<double>(CountColour(picture, inside, colour, tolerance)) /
           (inside.width() * inside.height());
}

class SecondaryWindowsTest : public AssistantWindowTest,
                             public ::testing::WithParamInterface<DesktopCase> {
protected:
    void SetUp() override {
        AssistantWindowTest::SetUp();
        probe_->PaintDesktop(kDesktop);
    }

    std::string Shot(const std::string& what) const { return what + "_" + GetParam().name; }

    // The service on the test's display, so that the pen's hot keys reach it, then the window
    // manager when the set-up has one, then the assistant.
    void StartPrograms(bool mainWindow) {
        StartService(true);
        if (GetParam().windowManager) {
            StartWindowManager();
        }
        StartAssistant({GetParam().windowManager, GetParam().softwareBackend}, mainWindow);
    }

    // The part of the screen where the window is now.
    QImage PictureOf(const QRect& window) const { return probe_->ScreenPicture().copy(window); }

    // Waits for a viewable window of that size, pressing `again` (a pen key) until it shows
    // when given; the window's place, or nothing.
    std::optional<QRect> AwaitWindow(QSize size, const std::function<void()>& again = {}) {
        return AwaitWindowWhere([&] { return probe_->WindowOfSize(size); }, again);
    }
    std::optional<QRect> AwaitWindowWhere(const std::function<std::optional<QRect>()>& find,
                                          const std::function<void()>& again = {}) {
        std::optional<QRect> found;
        // A pen key pressed while the service grabs its keys, or an utterance that reaches the
        // voice engine before it listens, goes unheard: it is given again until it is heard.
        const int attempts = again ? 15 : 1;
        const auto wait = again ? std::chrono::seconds(2) : std::chrono::seconds(30);
        for (int attempt = 0; attempt < attempts && !found; ++attempt) {
            if (again) {
                again();
            }
            Eventually([&] { return (found = find()).has_value(); }, wait);
        }
        return found;
    }
    bool AwaitGone(QSize size) {
        return Eventually([&] { return !probe_->WindowOfSize(size).has_value(); });
    }

    // The pen's long press asks for the annotation plug-in, which is missing: the service
    // pushes a toast, and the main window shows it and comes forward. The part of the window at
    // `window` (window coordinates) must stay over it, unchanged. A window that covers the
    // toast's place is told the toast came by the assistant's log.
    void ExpectToStayOverTheMainWindowOnAToast(const QRect& window, const QRect& part,
                                               const std::string& what,
                                               bool coversTheToast = false) {
        const std::string toldToast = "toast shown, main window brought forward";
        const std::size_t toastsBefore = Occurrences(AssistantLog(), toldToast);
        auto toastShown = [&] {
            if (coversTheToast) {
                return Occurrences(AssistantLog(), toldToast) > toastsBefore;
            }
            return CountColour(Picture(), kToastText, kToastTextColour, 40) > 30;
        };
        if (!coversTheToast) {
            ASSERT_TRUE(Eventually([&] { return !toastShown(); })) << "an earlier toast stays";
        }
        const QImage shown = PictureOf(window);
        simulator_->SendButton(Dongle::External, true);
        ASSERT_TRUE(Eventually(toastShown)) << "no toast in the main window";
        if (coversTheToast) {
            // The log line comes before the X server has done the raises it asked for.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        EXPECT_TRUE(Eventually([&] { return ChangedShare(shown, PictureOf(window), part) < 0.1; }))
            << what << " went under the main window";
    }

    // The main window's own connection popup, which hides by itself.
    void AwaitConnectionPopupGone() {
        EXPECT_TRUE(Eventually([&] {
            return CountColour(Picture(), kConnectionPopupPanel, kWhite, 1) < 2000;
        })) << "the connection popup did not hide";
    }

    // The popup, opened by `open` or shown again by `again` until it shows, drawn at its place
    // over the desktop; its close button closes it.
    void CheckPopupOverTheDesktop(const PopupOverTheDesktop& popup,
                                  const std::function<void()>& open,
                                  const std::function<void()>& again = {}) {
        if (open) {
            open();
        }
        const auto window = AwaitWindow(popup.place.size(), again);
        ASSERT_TRUE(window) << "no " << popup.name << "\n" << AssistantLog();
        EXPECT_EQ(*window, popup.place);
        EXPECT_TRUE(Eventually([&] {
            const QImage picture = PictureOf(*window);
            return ColourShare(picture, popup.panel, popup.panelColour, popup.panelTolerance) >
                       0.6 &&
                   ColourShare(picture, popup.undrawn, kDesktop) > 0.95;
        })) << popup.name
            << " is not drawn, or not over the desktop";
        SaveScreen(Shot(popup.name));
        probe_->ClickOnScreen(window->topLeft() + popup.close);
        EXPECT_TRUE(AwaitGone(popup.place.size())) << popup.name << " did not close";
    }

    // The version menu, painted at its place under the settings button.
    void OpenVersionMenu() {
        Click(kSettingsButton);
        ASSERT_TRUE(Eventually([&] {
            return CountColour(Picture(), kVersionMenu, kWhite, 2) > 2000;
        })) << "the version menu is not drawn";
    }

    // The main window takes clicks: the version menu opens, and a click beside it closes it.
    void CheckTheMainWindowTakesClicks() {
        OpenVersionMenu();
        probe_->ClickOnScreen(probe_->WindowOrigin() + QPoint(100, 300));
        EXPECT_TRUE(Eventually([&] {
            return CountColour(Picture(), kVersionMenu, kWhite, 2) < 200;
        })) << "the version menu did not close";
    }

    // The update dialog of the entry, painted centred over the main window with the title the
    // log tells (`told`), still there after `whileShown` when given; closed again by `closeAt`
    // (dialog coordinates).
    void CheckUpdateDialog(QPoint entry, const std::string& name, const std::string& told,
                           QPoint closeAt, const std::function<void()>& whileShown = {}) {
        OpenVersionMenu();
        Click(entry);
        const auto dialog = AwaitWindow(kUpdateDialog);
        ASSERT_TRUE(dialog) << "no update dialog";
        const QPoint expected = probe_->WindowOrigin() + QPoint((940 - 400) / 2, (620 - 300) / 2);
        EXPECT_EQ(dialog->topLeft(), expected);
        auto drawn = [&] {
            const QImage picture = PictureOf(*dialog);
            return CountColour(picture, kDialogPanel, kWhite, 2) > 20000 &&
                   FindColour(picture, kDialogButton, kBlue).has_value();
        };
        EXPECT_TRUE(Eventually(drawn)) << "the update dialog is not drawn";
        EXPECT_TRUE(AwaitLog(told)) << AssistantLog();
        if (whileShown) {
            whileShown();
            EXPECT_TRUE(Eventually(drawn)) << "the update dialog went under the main window";
        }
        SaveScreen(Shot(name));
        // No compositing manager runs: the dialog's translucent edge must not turn black.
        ASSERT_FALSE(probe_->CompositingManagerRunning());
        EXPECT_TRUE(Eventually([&] {
            return CountColour(PictureOf(*dialog), kDialogCorner, kBlack, 24) == 0;
        })) << "a black edge around the update dialog";

        probe_->ClickOnScreen(dialog->topLeft() + closeAt);
        ASSERT_TRUE(AwaitGone(kUpdateDialog)) << "the update dialog did not close";
        CheckTheMainWindowTakesClicks();
    }

    // The pairing prompt, centred over the main window, closed by its cancel button. The
    // service never asks for it on its own; its test module pushes the request.
    void CheckPairingPrompt() {
        const auto reply = Vorn::Testing::HttpCall(
            rig_.Port(), "POST", "/api/v1/probe/push",
            R"({"topic":"/connectConfirm","data":{"address":"D4:3A:2C:11:22:33","name":"VellixQX2"}})");
        ASSERT_EQ(reply.status, 200) << reply.body;
        const auto prompt = AwaitWindow(kPairingPrompt);
        ASSERT_TRUE(prompt) << "no pairing prompt";
        EXPECT_EQ(prompt->topLeft(),
                  probe_->WindowOrigin() + QPoint((940 - 360) / 2, (620 - 270) / 2));
        EXPECT_TRUE(Eventually([&] {
            const QImage picture = PictureOf(*prompt);
            return CountColour(picture, kPromptPanel, kWhite, 2) > 20000 &&
                   FindColour(picture, kPromptConnectButton, kBlue).has_value();
        })) << "the pairing prompt is not drawn";
        ExpectToStayOverTheMainWindowOnAToast(*prompt, kPromptPanel, "the pairing prompt");
        SaveScreen(Shot("pairing_prompt"));
        probe_->ClickOnScreen(prompt->topLeft() + kPromptCancel);
        ASSERT_TRUE(AwaitGone(kPairingPrompt)) << "the pairing prompt did not close";
        CheckTheMainWindowTakesClicks();
    }

    // The air-mouse ring around the pointer, over the desktop: the on-key shows it, the off-key
    // hides it.
    void CheckAirMouseRing() {
        const QPoint pointer(1600, 900);
        probe_->MovePointer(pointer);
        const auto ring = AwaitWindow(QSize(200, 200), [&] { probe_->PressChord(kOnKey); });
        ASSERT_TRUE(ring) << "no ring";
        EXPECT_EQ(*ring, QRect(pointer - QPoint(100, 100), QSize(200, 200)));
        EXPECT_TRUE(Eventually([&] {
            const QImage picture = PictureOf(*ring);
            // Only the ring's thin shadow may be dark; a black square would be most of it.
            return CountColour(picture, picture.rect(), kRingOrange) > 500 &&
                   CountColour(picture, picture.rect(), kBlack, 96) < 400;
        })) << "the ring is not drawn, or drawn in a black square";
        SaveScreen(Shot("air_mouse_ring"));
        probe_->PressChord(kOffKey);
        ASSERT_TRUE(AwaitGone(QSize(200, 200))) << "the ring did not hide";
        CheckTheMainWindowTakesClicks();
    }

    // The mode hint at the top of the screen: the mode key switches the function key's mode,
    // and the hint shows the modes for two seconds.
    void CheckModeHint() {
        const auto hint = AwaitWindow(kModeHint, [&] { probe_->PressChord(kModeKey); });
        ASSERT_TRUE(hint) << "no mode hint";
        EXPECT_EQ(hint->topLeft(), QPoint((kScreen.width() - kModeHint.width()) / 2, 20));
        // With no compositing manager the half-black pill shows black, and the chosen mode's
        // white mark on it grey: neither may be cut away.
        EXPECT_TRUE(Eventually(
            [&] {
                const QImage picture = PictureOf(*hint);
                return ColourShare(picture, picture.rect(), kBlack, 24) > 0.5 &&
                       CountColour(picture, picture.rect(), kChosenModeMark) > 1000 &&
                       CountColour(picture, picture.rect(), kWhite, 24) > 300;
            },
            std::chrono::seconds(2)))
            << "the mode hint is not drawn whole";
        SaveScreen(Shot("mode_hint"));
        EXPECT_TRUE(AwaitGone(kModeHint)) << "the mode hint did not go";
        CheckTheMainWindowTakesClicks();
    }
};

TEST_P(SecondaryWindowsTest, TheMainWindowsOwnWindowsPaintAndGiveTheClicksBack) {
    rig_.AddSetting("module", "dir", VELLIX_PROBE_MODULE_DIR);
    rig_.AddSetting("FUNCTION", "KEY_ENTRY", "true");
    // Nothing answers there: every version check fails.
    rig_.AddSetting("UPDATE", "HOST", "127.0.0.1:1");
    // The user's desktop folder, named by xdg-user-dirs.
    const std::filesystem::path desktopFolder = AssistantHome() / "桌面";
    std::filesystem::create_directories(desktopFolder);
    std::filesystem::create_directories(AssistantHome() / ".config");
    Vorn::Testing::WriteText((AssistantHome() / ".config/user-dirs.dirs").string(),
                             "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n");
    StartPrograms(true);

    // The menu's entries open the two update dialogs, which say that the check failed: the
    // program's closes with its button, the firmware's with its cross. The program's is opened
    // before a pen is there: the pen that connects while it shows brings the main window
    // forward, and the dialog stays above.
    CheckUpdateDialog(kProgramEntry, "update_dialog_program",
                      "program update dialog: 检查更新失败，请稍后重试", kDialogButtonMiddle, [&] {
                          ConnectPen(PenModel::QX1, 60);
                          ASSERT_TRUE(AwaitColour(kBatteryArea, kBatteryGreen, true))
                              << AssistantLog();
                      });
    AwaitConnectionPopupGone();
    CheckUpdateDialog(kFirmwareEntry, "update_dialog_firmware",
                      "firmware update dialog: 检查固件更新失败，请稍后重试", kDialogClose);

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

    // The key guide beside the QX1 pen: its panel with the key's texts takes the settings' place,
    // and goes again.
    Click(kKeyGuideButton);
    EXPECT_TRUE(Eventually([&] {
        return ChangedShare(withoutGuide, Picture(), kKeyGuidePanel) > 0.3 &&
               CountColour(Picture(), kKeyGuidePanel, kWhite, 2) > 100000;
    })) << "the key guide is not drawn";
    SaveScreen(Shot("key_guide"));
    Click(kKeyGuideButton);
    EXPECT_TRUE(Eventually([&] {
        return ChangedShare(withoutGuide, Picture(), kKeyGuidePanel) < 0.05;
    })) << "the key guide did not go";

    // The application picker of the short press's last entry.
    Click(kShortPressBox);
    ASSERT_TRUE(Eventually([&] {
        return ChangedShare(withoutGuide, Picture(), kBelowShortPressBox) > 0.1;
    })) << "the drop-down did not open";
    const QImage beforePicker = probe_->ScreenPicture();
    Click(kThirdShortPressEntry);
    const auto picker = AwaitWindowWhere([&] { return probe_->WindowTitled("选择应用程序"); });
    ASSERT_TRUE(picker) << "no application picker";
    // The full file dialog, centred over the main window (a window manager's frame moves it by
    // its title bar), starting on the desktop.
    EXPECT_EQ(picker->size(), QSize(720, 460));
    const QPoint offCentre = picker->center() - (probe_->WindowOrigin() + QPoint(940, 620) / 2);
    EXPECT_LE(std::abs(offCentre.x()), 2) << offCentre.x();
    EXPECT_LE(std::abs(offCentre.y()), GetParam().windowManager ? 32 : 2) << offCentre.y();
    EXPECT_TRUE(AwaitLog("application picker opens in " + desktopFolder.string()))
        << AssistantLog();
    EXPECT_TRUE(Eventually([&] {
        const QImage screen = probe_->ScreenPicture();
        return ChangedShare(beforePicker, screen, *picker) > 0.5 &&
               CountColour(screen, *picker, kBlack, 24) < picker->width() * picker->height() / 4;
    })) << "the application picker is not drawn";
    // Its row of buttons (its list may still be filling) stays over the main window, and it
    // keeps the keys: the Escape key closes it.
    ExpectToStayOverTheMainWindowOnAToast(*picker,
                                          QRect(0, picker->height() - 40, picker->width(), 40),
                                          "the application picker", true);
    SaveScreen(Shot("application_picker"));
    probe_->PressKey("Escape");
    ASSERT_TRUE(Eventually([&] { return !probe_->WindowTitled("选择应用程序").has_value(); }))
        << "the application picker did not close";
    // The service sends its choice again, and the main window takes clicks.
    CheckTheMainWindowTakesClicks();
    Save(Shot("after_picker"));

    CheckPairingPrompt();
    CheckAirMouseRing();
    CheckModeHint();
}

// The popups that show while the assistant runs without its main window, over the desktop; the
// main window, opened by a second start, takes clicks after them.
class PopupWindowsTest : public SecondaryWindowsTest {
protected:
    void SetUp() override {
        SecondaryWindowsTest::SetUp();
        // The voice engine of a QX2 pen listens through the fake speech service, which answers
        // nothing: the overlay stays in its listening state until it is closed.
        rig_.AddSetting("HOLV", "HOST", broker_.Host());
        rig_.AddSetting("HOLV", "APPID", "00000000000000000000000000000009");
        rig_.AddSetting("VOICE", "HOST", https_.HttpsHost());
        rig_.AddSetting("HTTP", "CAFILE", https_.CaFile());
        https_.Route("/tavik-orv-speech-server/voice/v1/requestId",
                     Vorn::Testing::RigAnswer::Text(200, R"({"data":{"requestId":321}})"));
    }

    void Speak() {
        for (const auto& frame : Vorn::Testing::MakeMsbcFrames(8)) {
            simulator_->SendVoice(Dongle::External, frame);
        }
        simulator_->SendVoiceEnd(Dongle::External);
    }

    Vorn::Testing::MosquittoBroker broker_;
    Vorn::Testing::FakeSpeechService speech_{broker_.Port()};
    Vorn::Testing::UpdateServerRig https_;
};

TEST_P(PopupWindowsTest, ThePopupsPaintOverTheDesktopAndTheMainWindowTakesClicksAfterThem) {
    StartPrograms(false);

    // The connection toast slides into the screen's corner.
    CheckPopupOverTheDesktop(kConnectionToastPopup, [&] { ConnectPen(PenModel::QX2, 80); });
    // The voice overlay, listening, at the screen's right edge; its cross closes it.
    CheckPopupOverTheDesktop(kVoiceOverlayPopup, {}, [&] { Speak(); });

    // With the function key's advanced mode off, the mode key brings the notice that asks for
    // it, centred at the top of the screen; it goes by itself.
    const auto notice = AwaitWindowWhere([&] { return probe_->WindowInside(kTopOfScreen); },
                                         [&] { probe_->PressChord(kModeKey); });
    ASSERT_TRUE(notice) << "no function-key notice";
    EXPECT_EQ(notice->top(), 20);
    EXPECT_EQ(notice->height(), 64);
    EXPECT_LE(std::abs(notice->center().x() - kScreen.width() / 2), 1);
    EXPECT_TRUE(Eventually([&] {
        const QImage picture = PictureOf(*notice);
        return ColourShare(picture, picture.rect(), qRgb(0x19, 0x1A, 0x1B), 12) > 0.6 &&
               CountColour(picture, picture.rect(), kWhite, 24) > 50;
    })) << "the function-key notice is not drawn";
    SaveScreen(Shot("function_key_notice"));
    EXPECT_TRUE(Eventually([&] { return !probe_->WindowInside(kTopOfScreen).has_value(); }))
        << "the function-key notice did not go";

    // A second start shows the main window, which takes clicks.
    StartAssistantAgain();
    ASSERT_TRUE(Eventually([&] { return probe_->FindWindow(QSize(940, 620)); }))
        << "no main window after the second start";
    CheckTheMainWindowTakesClicks();
    SaveScreen(Shot("main_window_after_popups"));
}

// The air-mouse ring, switched on by the pen's hot key on the service's desktop, over another
// program's white window with no compositing manager, then over the main window, which comes
// forward on a pen connection.
TEST_F(AssistantWindowTest, TheRingShowsWithoutABlackSquareOverOtherWindowsAndTheMainWindow) {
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
        probe_->PressChord(kOnKey);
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

const auto kDesktops = ::testing::Values(DesktopCase{"plain_x", false, false},
                                         DesktopCase{"window_manager", true, false},
                                         DesktopCase{"plain_x_software", false, true},
                                         DesktopCase{"window_manager_software", true, true});
INSTANTIATE_TEST_SUITE_P(Desktops, SecondaryWindowsTest, kDesktops, CaseName);
INSTANTIATE_TEST_SUITE_P(Desktops, PopupWindowsTest, kDesktops, CaseName);

}  // namespace
}  // namespace vellix::testing
