/*
 * Drives the window helpers on the fixture's X server, where the recording client maps the windows
 * and prints a line for what happens to them. The tests read those lines back and compare window
 * ids, so they check what the client received as well as what the helper returned. A test that
 * needs a window manager first makes the client act as one; the tests without it cover the other
 * ways of closing a window and toggling the desktop.
 */
#include "libs/common/utils/window_operations.h"

#include <gmock/gmock.h>

#include <algorithm>

#include "libs/common/utils/foreground_process.h"
#include "utils_desktop_fixture.h"
#include "vorn/desktop/windows.h"
#include "vorn/test_support/eventually.h"
#include "vorn/update_server/log_capture.h"

namespace {

using ::testing::ElementsAre;

// A generous wait for windows that do close, so that a loaded machine passes too.
constexpr std::chrono::seconds kCloseLimit{20};

class WindowOperationsTest : public UtilsDesktopTest {
protected:
    // A failed ASSERT here leaves only this helper, not the test that called it.
    static void BecomeWindowManager() { ASSERT_EQ(Command("wm", "wm "), "wm ready"); }

    // Maps a window and brings it to the front.
    static unsigned long FrontWindow(const std::string& mapCommand) {
        // EXPECT instead of ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        const unsigned long window = MapWindow(mapCommand);
        EXPECT_NE(window, 0u);
        EXPECT_TRUE(Vorn::Desktop::ActivateWindow(window));
        // Activation may take effect after the call returns. CloseForegroundWindow picks its
        // target by what is in front, so going on too early could aim it at another window.
        EXPECT_TRUE(Vorn::Testing::Eventually(
            [window] { return Vorn::Desktop::GetActiveWindow() == window; }));
        return window;
    }
};

TEST_F(WindowOperationsTest, ClosesTheWindowInFrontThroughTheWindowManager) {
    BecomeWindowManager();
    const unsigned long window = FrontWindow("map Editor Notes");
    EXPECT_TRUE(libs::common::utils::CloseForegroundWindow(kCloseLimit));
    EXPECT_EQ(recorder_->TakeLine("close request "), "close request " + std::to_string(window));
    EXPECT_EQ(recorder_->TakeLine("closed "), "closed " + std::to_string(window));
}

TEST_F(WindowOperationsTest, ClosesTheWindowInFrontByItsOwnProtocolWithoutWindowManager) {
    const unsigned long window = FrontWindow("map Editor Notes");
    EXPECT_TRUE(libs::common::utils::CloseForegroundWindow(kCloseLimit));
    // Only the "closed" line is checked here; the "close request" line belongs to the test in
    // which the client is the window manager.
    EXPECT_EQ(recorder_->TakeLine("closed "), "closed " + std::to_string(window));
}

TEST_F(WindowOperationsTest, LeavesShellWindowsAndWindowsThatStayAlone) {
    BecomeWindowManager();
    // Exists to own the dialog in the second case; its id goes into that case's map command, so it
    // must be mapped before the table is built.
    const unsigned long dock = MapWindow("mapdock Panel Panel");
    struct Case {
        const char* what;
        std::string mapCommand;
        bool keepOpen;
    };
    const Case cases[] = {
        {"a panel", "mapdock Panel Clock", false},
        {"a dialog owned by a panel", "mapchild " + std::to_string(dock) + " Menu Menu", false},
        {"a window that ignores the request", "map Stubborn Stubborn", true},
    };
    std::vector<unsigned long> windows;
    for (const Case& c : cases) {
        const unsigned long window = FrontWindow(c.mapCommand);
        // Kept in the order of the cases, so that windows[i] belongs to cases[i] in the count at
        // the end.
        windows.push_back(window);
        if (c.keepOpen) {
            // Waits for the client's answer, so the window is already set to stay open when the
            // close request reaches it.
            Command("keepopen " + std::to_string(window), "kept ");
        }
        // A short limit, because the stubborn window uses it up: with kCloseLimit that case alone
        // would take 20 seconds.
        EXPECT_FALSE(libs::common::utils::CloseForegroundWindow(std::chrono::milliseconds(200)))
            << c.what;
        EXPECT_EQ(Vorn::Desktop::GetActiveWindow(), window) << c.what;
    }
    // Only the stubborn window was asked; it was asked before the probe window closed.
    const unsigned long probe = FrontWindow("map Probe Probe");
    EXPECT_TRUE(libs::common::utils::CloseForegroundWindow(kCloseLimit));
    // The id matters: a "closed" line for one of the three earlier windows would show that it had
    // not been left alone.
    EXPECT_EQ(recorder_->TakeLine("closed "), "closed " + std::to_string(probe));
    const auto lines = recorder_->Lines();
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const auto asked =
            std::count(lines.begin(), lines.end(), "close request " + std::to_string(windows[i]));
        EXPECT_EQ(asked, cases[i].keepOpen ? 1 : 0) << cases[i].what;
    }
}

// Three windows are mapped and two minimised, so a "restored" line for the third among the two
// taken would fail the test. The order of restoring is left open.
TEST_F(WindowOperationsTest, RestoresEveryMinimisedWindow) {
    BecomeWindowManager();
    EXPECT_TRUE(libs::common::utils::RestoreMinimizedWindows());  // none minimised: still true
    const unsigned long first = MapWindow("map One One");
    const unsigned long second = MapWindow("map Two Two");
    MapWindow("map Three Three");
    Command("minimize " + std::to_string(first), "minimized ");
    Command("minimize " + std::to_string(second), "minimized ");
    EXPECT_TRUE(libs::common::utils::RestoreMinimizedWindows());
    const std::string a = recorder_->TakeLine("restored ");
    const std::string b = recorder_->TakeLine("restored ");
    EXPECT_THAT((std::vector<std::string>{a, b}),
                ::testing::UnorderedElementsAre("restored " + std::to_string(first),
                                                "restored " + std::to_string(second)));
}

// The state must alternate: the first toggle shows the desktop (1) and the second, starting from
// there, brings the windows back (0).
TEST_F(WindowOperationsTest, TogglesTheDesktopThroughTheWindowManager) {
    BecomeWindowManager();
    EXPECT_TRUE(libs::common::utils::DesktopWindowManager::ToggleDesktop());
    EXPECT_EQ(recorder_->TakeLine("showing desktop "), "showing desktop 1");
    // The window manager has set the state before it says so: the next toggle turns it back.
    EXPECT_TRUE(libs::common::utils::DesktopWindowManager::ToggleDesktop());
    EXPECT_EQ(recorder_->TakeLine("showing desktop "), "showing desktop 0");
}

TEST_F(WindowOperationsTest, FallsBackToTheHotKeyWithoutWindowManager) {
    Vorn::Testing::LogCapture log;
    EXPECT_TRUE(libs::common::utils::DesktopWindowManager::ToggleDesktop());
    EXPECT_TRUE(log.Has(2, "Toggle desktop shell dispatch failed."));
    std::vector<std::string> keys;
    // Four lines make up one chord: two keys, each pressed and released. Super_L has to go down
    // before m, and m has to go down before Super_L comes up, or the client would not see them
    // held together.
    for (int i = 0; i < 4; ++i) {
        keys.push_back(recorder_->TakeLine("key "));
    }
    EXPECT_THAT(keys, ElementsAre("key down Super_L", "key down m", "key up Super_L", "key up m"));
}

TEST_F(WindowOperationsTest, TellsTheProgramInFrontByImageName) {
    FrontWindow("map Editor Notes");
    struct Case {
        const char* name;
        bool expected;
    };
    // The window belongs to the recording client, so its program name counts and not the "Editor
    // Notes" it was mapped with. Case and an ".exe" ending make no difference, but the rest must
    // match in full: "vorn_x_recorde", one letter short, is refused, and so is an empty name.
    const Case cases[] = {
        {"vorn_x_recorder", true},
        {"VORN_X_Recorder.EXE", true},
        {"vorn_x_recorde", false},
        {"ZintuNote.exe", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(libs::common::utils::IsForegroundProcess(c.name), c.expected) << c.name;
    }
}

}  // namespace
