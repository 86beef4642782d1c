// The picture of the screen, the clipboard that offers it, the file it is written to, and the
// cursors, as the desktop helper does them; the test reads the display and the files itself.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "desktop_fixture.h"
#include "desktop_rig/x_clipboard.h"
#include "desktop_rig/x_input.h"
#include "vorn/desktop/cursors.h"
#include "vorn/desktop/desktop_helper.h"
#include "vorn/desktop/screen_capture.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/throwaway_account.h"

// Last: Xlib's macros (None, Bool) clash with GoogleTest's names.
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace fs = std::filesystem;

namespace {

struct Png {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

bool ReadPng(const std::string& bytes, Png& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class DesktopScreen : public DesktopTest {
protected:
    // The cursor the server shows now: its width and first pixel.
    static std::pair<int, unsigned long> ShownCursor() {
        XFixesCursorImage* image = XFixesGetCursorImage(display_);
        std::pair<int, unsigned long> shown{image->width, image->pixels[0] & 0xFFFFFFFF};
        XFree(image);
        return shown;
    }
    // Waits up to 10 s until the server shows `wanted`; what it shows then.
    static std::pair<int, unsigned long> AwaitCursor(std::pair<int, unsigned long> wanted) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (ShownCursor() != wanted && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return ShownCursor();
    }
    static fs::path NewFolder(const std::string& name) {
        const fs::path folder = folder_->path / name;
        fs::remove_all(folder);
        return folder;
    }

    static constexpr unsigned long kRed = kThemeCursorColour;
    static constexpr unsigned long kGreen = 0xFF00FF00;
    const std::pair<int, unsigned long> kUsersArrow{kThemeCursorSize, kRed};
    const std::pair<int, unsigned long> kLaser{24, kGreen};
    const Vorn::Desktop::CursorImage kLaserImage{24, 24, 12, 12,
                                                 std::vector<uint32_t>(24 * 24, 0xFF00FF00)};
};

// The picture is written as a new file, its missing folders made, and offered on the clipboard;
// both are the same PNG of the screen, and nothing else is left in the folder.
TEST_F(DesktopScreen, ThePictureIsWrittenAsANewFileAndOfferedOnTheClipboard) {
    const fs::path folder = NewFolder("shots") / "made" / "截图";
    Vorn::Desktop::ScreenCapture capture;
    ASSERT_TRUE(capture.Take());
    ASSERT_TRUE(capture.SaveAsNewFile((folder / "screen.png").string()));
    ASSERT_TRUE(capture.CopyToClipboard());

    const std::string saved = ReadFile(folder / "screen.png");
    Png png;
    ASSERT_TRUE(ReadPng(saved, png));
    EXPECT_EQ(png.width, 640);
    EXPECT_EQ(png.height, 480);
    // The recording client's background, 0x3366CC, in the middle of the screen.
    const std::size_t middle = (240u * 640u + 320u) * 3u;
    EXPECT_EQ(png.rgb[middle], 0x33);
    EXPECT_EQ(png.rgb[middle + 1], 0x66);
    EXPECT_EQ(png.rgb[middle + 2], 0xCC);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"screen.png"});
    struct stat status {};
    ASSERT_EQ(stat((folder / "screen.png").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);

    EXPECT_EQ(DesktopRig::ClipboardContent(display_, "image/png"),
              std::optional<std::string>(saved));
}

// What is at the file's name already stays as it is: a file, a link (not followed) and a FIFO
// (never opened, so nothing waits for a writer); no temporary file is left beside it.
TEST_F(DesktopScreen, APictureNeverReplacesOrFollowsWhatIsThere) {
    const fs::path folder = NewFolder("there");
    fs::create_directories(folder);
    std::ofstream(folder / "target") << "the link's target";
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    } const cases[] = {
        {"a file", [](const fs::path& at) { std::ofstream(at) << "kept"; }},
        {"a link", [&](const fs::path& at) { fs::create_symlink(folder / "target", at); }},
        {"a FIFO", [](const fs::path& at) { mkfifo(at.c_str(), 0600); }},
    };
    Vorn::Desktop::ScreenCapture capture;
    ASSERT_TRUE(capture.Take());
    for (const Case& c : cases) {
        const fs::path at = folder / (std::string(c.what).substr(2) + ".png");
        c.make(at);
        EXPECT_FALSE(capture.SaveAsNewFile(at.string())) << c.what;
    }
    EXPECT_EQ(ReadFile(folder / "file.png"), "kept");
    EXPECT_TRUE(fs::is_symlink(folder / "link.png"));
    EXPECT_EQ(ReadFile(folder / "target"), "the link's target");
    EXPECT_TRUE(fs::is_fifo(folder / "FIFO.png"));
    EXPECT_EQ(Entries(folder),
              (std::vector<std::string>{"FIFO.png", "file.png", "link.png", "target"}));
}

// The picture is the helper's that took it: once that helper is gone (the desktop changed hands,
// the program stopped it), there is nothing to copy or write.
TEST_F(DesktopScreen, APictureGoesWithTheHelperThatTookIt) {
    const fs::path folder = NewFolder("gone");
    Vorn::Desktop::ScreenCapture capture;
    ASSERT_TRUE(capture.Take());
    ASSERT_NE(Vorn::Desktop::DesktopHelper::Shared().Stop(), 0);
    EXPECT_FALSE(capture.CopyToClipboard());
    EXPECT_FALSE(capture.SaveAsNewFile((folder / "screen.png").string()));
    EXPECT_FALSE(fs::exists(folder / "screen.png"));
}

// The helper runs as the desktop's user: the picture goes only where that account may write, and
// a link the account planted leads nowhere it may not write.
TEST_F(DesktopScreen, ThePictureGoesOnlyWhereTheDesktopsUserMayWrite) {
    std::string whyNot;
    const auto account = Vorn::Testing::ThrowawayAccount::Create(whyNot);
    if (!account) {
        GTEST_SKIP() << whyNot;
    }
    Vorn::Testing::TempFolder folder("vorn-desktop-file");
    ASSERT_EQ(chmod(folder.Root().c_str(), 0755), 0);
    folder.MakeFolders("users");
    ASSERT_EQ(chown(folder.Path("users").c_str(), account->Uid(), account->Gid()), 0);
    folder.MakeFolders("rootonly");
    folder.Link(folder.Path("rootonly"), "users/link");
    auto user = *Vorn::Processes::DescribeUser(account->Uid(), DesktopEnvironment());
    Vorn::Processes::SetSessionUserLookup([user] { return user; });

    Vorn::Desktop::ScreenCapture capture;
    ASSERT_TRUE(capture.Take());
    EXPECT_TRUE(capture.SaveAsNewFile(folder.Path("users/a/b.png")));
    struct stat status {};
    ASSERT_EQ(stat(folder.Path("users/a/b.png").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, account->Uid());
    EXPECT_FALSE(capture.SaveAsNewFile(folder.Path("c.png"))) << "a folder of root's";
    EXPECT_FALSE(capture.SaveAsNewFile(folder.Path("users/link/d.png"))) << "through the link";
    EXPECT_EQ(folder.EntryCount(), 2u);  // users, rootonly
    EXPECT_TRUE(fs::is_empty(folder.Path("rootonly")));
}

TEST_F(DesktopScreen, CursorsAreReplacedAndRestored) {
    ASSERT_TRUE(DesktopRig::MovePointer(display_, 300, 200));  // over the recording client
    ASSERT_EQ(AwaitCursor(kUsersArrow), kUsersArrow);

    ASSERT_TRUE(Vorn::Desktop::ReplaceCursors(kLaserImage, Vorn::Desktop::CursorNames(), false));
    EXPECT_EQ(ShownCursor(), kLaser);

    ASSERT_TRUE(Vorn::Desktop::RestoreCursors(Vorn::Desktop::CursorNames()));
    EXPECT_EQ(ShownCursor(), kUsersArrow);
}

// A named cursor that the theme does not draw comes back as the core cursor font's shape: it keeps
// its name, so that every later replacement finds it again.
TEST_F(DesktopScreen, ACursorOutsideTheThemeIsReplacedAgainEachTime) {
    // A window over the recording client that shows "watch" as a toolkit does where the theme has
    // no such cursor: the font's shape, named.
    const Window window =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), 250, 150, 100, 100, 0, 0, 0);
    const Cursor watch = XcursorLibraryLoadCursor(display_, "watch");
    ASSERT_NE(watch, 0u);
    XFixesSetCursorName(display_, watch, "watch");
    XDefineCursor(display_, window, watch);
    XMapRaised(display_, window);
    XSync(display_, False);
    ASSERT_TRUE(DesktopRig::MovePointer(display_, 300, 200));
    const auto users = ShownCursor();
    ASSERT_NE(users, kUsersArrow) << "the pointer is not over the new window";

    for (int round = 1; round <= 3; ++round) {
        ASSERT_TRUE(Vorn::Desktop::ReplaceCursors(kLaserImage, {"watch"}, false));
        EXPECT_EQ(ShownCursor(), kLaser) << "replacement " << round;
        ASSERT_TRUE(Vorn::Desktop::RestoreCursors({"watch"}));
        EXPECT_EQ(ShownCursor(), users) << "restore " << round;
    }
    XDestroyWindow(display_, window);
    XFreeCursor(display_, watch);
    XSync(display_, False);
}

// The helper puts back the cursors it replaced when it is ended: when the program stops it, and
// when the desktop becomes another account's (the watch ends the last account's helper).
TEST_F(DesktopScreen, AHelperThatIsEndedPutsTheCursorsItReplacedBack) {
    const struct {
        const char* how;
        std::function<void()> end;
    } ways[] = {
        {"stopped", [] { Vorn::Desktop::DesktopHelper::Shared().Stop(); }},
        {"another account has the desktop",
         [] {
             auto someoneElse = *Vorn::Processes::DescribeUser(getuid(), {});
             someoneElse.uid += 1;
             Vorn::Processes::SetSessionUserLookup([someoneElse] { return someoneElse; });
         }},
    };
    ASSERT_TRUE(DesktopRig::MovePointer(display_, 300, 200));
    for (const auto& way : ways) {
        UseDesktopUser(DesktopEnvironment());
        ASSERT_TRUE(Vorn::Desktop::ReplaceCursors(kLaserImage, Vorn::Desktop::CursorNames(), true))
            << way.how;
        ASSERT_EQ(ShownCursor(), kLaser) << way.how;
        way.end();
        EXPECT_EQ(AwaitCursor(kUsersArrow), kUsersArrow) << way.how;
    }
}

}  // namespace
