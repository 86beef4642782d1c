#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "button/cur_writer.h"
#include "button/function_cursor.h"
#include "button/system_mouse_cursor_theme.h"
#include "button_desktop_fixture.h"
#include "vorn/system/win_registry.h"

// Last: Xlib's macros (None, ...) clash with names in the headers above.
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace {

namespace fs = std::filesystem;
using libs::button::HotKeyAction;

constexpr unsigned long kThemeColour = 0xFFFF0000;  // the theme's left_ptr: a red square of 16
constexpr unsigned long kLaserColour = 0xFF00FF00;

struct SeenCursor {
    int width = 0, height = 0, hotX = 0, hotY = 0;
    unsigned long firstPixel = 0;
    bool operator==(const SeenCursor& other) const {
        return width == other.width && height == other.height && hotX == other.hotX &&
               hotY == other.hotY && firstPixel == other.firstPixel;
    }
};

std::string Describe(const SeenCursor& seen) {
    std::ostringstream text;
    text << seen.width << "x" << seen.height << " hot " << seen.hotX << "," << seen.hotY
         << " pixel " << std::hex << seen.firstPixel;
    return text.str();
}

class LaserCursorTest : public ButtonDesktopTest {
protected:
    void SetUp() override {
        ButtonDesktopTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        fs::create_directories(folder / "registry");
        setenv("VORN_REGISTRY_DIR", (folder / "registry").c_str(), 1);
        display = XOpenDisplay(server_->Display().c_str());
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        if (display) {
            XCloseDisplay(display);
        }
        unsetenv("VORN_REGISTRY_DIR");
        fs::remove_all(folder);
    }

    // What the server shows as the pointer now.
    SeenCursor Seen() {
        SeenCursor seen;
        if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
            seen = {image->width, image->height, image->xhot, image->yhot,
                    image->width ? image->pixels[0] & 0xFFFFFFFFul : 0};  // 32 bits in a long
            XFree(image);
        }
        return seen;
    }
    bool WaitToSee(const SeenCursor& expected) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(Seen() == expected) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Seen() == expected;
    }
    std::unique_ptr<libs::button::FunctionCursor> StartFunction() {
        auto function = std::make_unique<libs::button::FunctionCursor>(
            nullptr,
            std::make_shared<system_mouse_cursor::SystemMouseCursorTheme>(
                folder.string(), std::make_unique<system_mouse_cursor::RegistryCursorStore>()));
        function->stateChangedCallback = [](int, bool) {};
        function->cursorShownCallback = [](bool) {};
        return function;
    }

    fs::path folder = fs::temp_directory_path() / ("vellix_laser_" + std::to_string(getpid()));
    Display* display = nullptr;
};

// Switched on, the pointer shows the laser cursor; switched off by a function that was started
// anew in between (a service restart), it shows the user's theme again and the user's set is back.
TEST_F(LaserCursorTest, ThePointerShowsTheLaserAndBackAcrossARestart) {
    auto desktop = StartRecorder();
    DesktopRig::MovePointer(display, 50, 50);
    const SeenCursor theme{16, 16, 0, 0, kThemeColour};
    ASSERT_TRUE(WaitToSee(theme)) << "the theme's cursor is not shown: " << Describe(Seen());
    Vorn::WinRegistry(Vorn::HKEY_CURRENT_USER, "Control Panel\\Cursors", false)
        .SetStringExpand("Arrow", "/usr/share/icons/arrow.cur");
    CurWriter::Solid(8, kLaserColour, 3, 5).Save((folder / "laser_cursor.cur").string());

    StartFunction()->OnKeyReceived(HotKeyAction::FunctionOn);
    EXPECT_TRUE(WaitToSee({8, 8, 3, 5, kLaserColour}))
        << "the laser cursor is not shown: " << Describe(Seen());

    auto restarted = StartFunction();
    restarted->OnKeyReceived(HotKeyAction::FunctionOff);
    EXPECT_TRUE(WaitToSee(theme)) << "the theme's cursor did not come back: " << Describe(Seen());
    EXPECT_EQ(
        Vorn::WinRegistry(Vorn::HKEY_CURRENT_USER, "Control Panel\\Cursors").GetString("Arrow"),
        "/usr/share/icons/arrow.cur");
}

// The laser stands in for every cursor of the user's theme, not for the arrows alone: over a
// window that shows the theme's grab hand it shows, and the hand again once it is off.
TEST_F(LaserCursorTest, TheLaserShowsOverEveryCursorOfTheTheme) {
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 200, 150, 100, 100, 0, 0, 0);
    const Cursor hand = XcursorLibraryLoadCursor(display, "grab");
    XDefineCursor(display, window, hand);
    XMapRaised(display, window);
    XSync(display, False);
    DesktopRig::MovePointer(display, 250, 200);
    const SeenCursor theHand{16, 16, 0, 0, kThemeHandColour};
    ASSERT_TRUE(WaitToSee(theHand)) << "the theme's hand is not shown: " << Describe(Seen());
    CurWriter::Solid(8, kLaserColour, 3, 5).Save((folder / "laser_cursor.cur").string());

    const auto function = StartFunction();
    function->OnKeyReceived(HotKeyAction::FunctionOn);
    EXPECT_TRUE(WaitToSee({8, 8, 3, 5, kLaserColour}))
        << "the laser cursor is not shown over the hand: " << Describe(Seen());
    function->OnKeyReceived(HotKeyAction::FunctionOff);
    EXPECT_TRUE(WaitToSee(theHand)) << "the hand did not come back: " << Describe(Seen());
    XDestroyWindow(display, window);
    XFreeCursor(display, hand);
}

// A click press clicks where the pointer is.
TEST_F(LaserCursorTest, AClickPressClicksAtThePointer) {
    auto desktop = StartRecorder();
    DesktopRig::MovePointer(display, 120, 90);
    StartFunction()->OnKeyReceived(HotKeyAction::Click);
    EXPECT_EQ(desktop->TakeLine("button "), "button down 1 120 90");
    EXPECT_EQ(desktop->TakeLine("button "), "button up 1 120 90");
}

}  // namespace
