#include <gtest/gtest.h>
// X11's macros (None, Bool) clash with GoogleTest's names: its headers come after.
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "desktop_fixture.h"
#include "vorn/desktop/clipboard.h"
#include "vorn/desktop/cursors.h"
#include "vorn/desktop/input.h"
#include "vorn/desktop/screen_capture.h"

namespace fs = std::filesystem;

namespace {

struct Png {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

bool ReadPng(const std::string& path, Png& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
}

class DesktopScreen : public DesktopTest {
protected:
    static void SetUpTestSuite() {
        DesktopTest::SetUpTestSuite();
        WriteCursorFile((folder_->path / "laser").string(), 24, kGreen);
    }

    // The cursor the server shows now: its width and first pixel.
    static std::pair<int, unsigned long> ShownCursor() {
        Display* display = XOpenDisplay(server_->Display().c_str());
        XFixesCursorImage* image = XFixesGetCursorImage(display);
        std::pair<int, unsigned long> shown{image->width, image->pixels[0] & 0xFFFFFFFF};
        XFree(image);
        XCloseDisplay(display);
        return shown;
    }

    static constexpr XcursorPixel kRed = kThemeCursorColour;
    static constexpr XcursorPixel kGreen = 0xFF00FF00;
};

TEST_F(DesktopScreen, CaptureWritesTheScreenAsPng) {
    const std::string path = (folder_->path / "screen.png").string();
    ASSERT_TRUE(Vorn::Desktop::CaptureScreenToPng(path));
    Png png;
    ASSERT_TRUE(ReadPng(path, png));
    EXPECT_EQ(png.width, 640);
    EXPECT_EQ(png.height, 480);
    // The recording client's background, 0x3366CC, in the middle of the screen.
    const std::size_t middle = (240u * 640u + 320u) * 3u;
    EXPECT_EQ(png.rgb[middle], 0x33);
    EXPECT_EQ(png.rgb[middle + 1], 0x66);
    EXPECT_EQ(png.rgb[middle + 2], 0xCC);
    EXPECT_FALSE(fs::exists(path + ".part"));
}

TEST_F(DesktopScreen, CaptureIntoAMissingFolderFailsAndLeavesNothing) {
    const fs::path path = folder_->path / "missing" / "screen.png";
    EXPECT_FALSE(Vorn::Desktop::CaptureScreenToPng(path.string()));
    EXPECT_FALSE(fs::exists(path.parent_path()));
}

TEST_F(DesktopScreen, CursorsAreReplacedAndRestored) {
    ASSERT_TRUE(Vorn::Desktop::MovePointer(300, 200));  // over the recording client
    ASSERT_EQ(ShownCursor(), std::make_pair(kThemeCursorSize, static_cast<unsigned long>(kRed)));

    ASSERT_TRUE(Vorn::Desktop::ReplaceCursors((folder_->path / "laser").string()));
    EXPECT_EQ(ShownCursor(), std::make_pair(24, static_cast<unsigned long>(kGreen)));

    ASSERT_TRUE(Vorn::Desktop::RestoreCursors());
    EXPECT_EQ(ShownCursor(), std::make_pair(kThemeCursorSize, static_cast<unsigned long>(kRed)));
}

// A named cursor that the theme does not draw comes back as the core cursor font's shape: it keeps
// its name, so that every later replacement finds it again.
TEST_F(DesktopScreen, ACursorOutsideTheThemeIsReplacedAgainEachTime) {
    Display* display = XOpenDisplay(server_->Display().c_str());
    ASSERT_NE(display, nullptr);
    // A window over the recording client that shows "watch" as a toolkit does where the theme has
    // no such cursor: the font's shape, named.
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 250, 150, 100, 100, 0, 0, 0);
    const Cursor watch = XcursorLibraryLoadCursor(display, "watch");
    ASSERT_NE(watch, 0u);
    XFixesSetCursorName(display, watch, "watch");
    XDefineCursor(display, window, watch);
    XMapRaised(display, window);
    XSync(display, False);
    ASSERT_TRUE(Vorn::Desktop::MovePointer(300, 200));
    const auto users = ShownCursor();
    ASSERT_NE(users, std::make_pair(kThemeCursorSize, static_cast<unsigned long>(kRed)))
        << "the pointer is not over the new window";

    const Vorn::Desktop::CursorImage laser{24, 24, 12, 12, std::vector<uint32_t>(24 * 24, kGreen)};
    for (int round = 1; round <= 3; ++round) {
        ASSERT_TRUE(Vorn::Desktop::ReplaceCursors(laser, {"watch"}));
        EXPECT_EQ(ShownCursor(), std::make_pair(24, static_cast<unsigned long>(kGreen)))
            << "replacement " << round;
        ASSERT_TRUE(Vorn::Desktop::RestoreCursors({"watch"}));
        EXPECT_EQ(ShownCursor(), users) << "restore " << round;
    }
    XDestroyWindow(display, window);
    XFreeCursor(display, watch);
    XCloseDisplay(display);
}

TEST_F(DesktopScreen, ReplacingWithAnUnreadableCursorFileChangesNothing) {
    ASSERT_TRUE(Vorn::Desktop::MovePointer(300, 200));
    EXPECT_FALSE(Vorn::Desktop::ReplaceCursors((folder_->path / "no such cursor").string()));
    EXPECT_EQ(ShownCursor(), std::make_pair(kThemeCursorSize, static_cast<unsigned long>(kRed)));
}

TEST_F(DesktopScreen, ClipboardTextReachesOtherPrograms) {
    Vorn::Desktop::Clipboard clipboard;
    ASSERT_TRUE(clipboard.SetText(u8"Grüße ✓ from the pen"));
    EXPECT_EQ(Vorn::Desktop::Clipboard::GetText(),
              std::optional<std::string>(u8"Grüße ✓ from the pen"));

    // A second holder takes the clipboard over; the first no longer answers for it.
    Vorn::Desktop::Clipboard other;
    ASSERT_TRUE(other.SetText("second"));
    EXPECT_EQ(Vorn::Desktop::Clipboard::GetText(), std::optional<std::string>("second"));
}

TEST_F(DesktopScreen, ClipboardIsEmptyOnceItsHolderIsGone) {
    {
        Vorn::Desktop::Clipboard clipboard;
        ASSERT_TRUE(clipboard.SetText("short-lived"));
    }
    EXPECT_EQ(Vorn::Desktop::Clipboard::GetText(), std::nullopt);
}

}  // namespace
