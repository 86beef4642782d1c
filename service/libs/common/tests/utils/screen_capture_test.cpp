/*
 * Follows one picture through the capture object: it goes to the clipboard as PNG, is read back
 * over a second X connection, and is then saved to a file that must hold the same bytes. Copying
 * and saving need a successful capture first and fail after a release.
 */
#include "libs/common/utils/screen_capture.h"

#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>

#include "desktop_rig/x_clipboard.h"
#include "utils_desktop_fixture.h"
#include "vorn/test_support/text_file.h"

// Last: Xlib's macros clash with GoogleTest's names.
#include <X11/Xlib.h>

namespace {

const std::string kPngSignature = "\x89PNG\r\n\x1a\n";

class ScreenCaptureTest : public UtilsDesktopTest {};

// The voice skill's screenshot: on the clipboard, and saved into a folder that is made for it.
TEST_F(ScreenCaptureTest, CapturesToTheClipboardAndToANewFolder) {
    libs::common::utils::ScreenCapture capture;
    ASSERT_TRUE(capture.Capture());
    ASSERT_TRUE(capture.CopyToClipboard());
    Display* display = XOpenDisplay(server_->Display().c_str());
    ASSERT_NE(display, nullptr);
    const auto offered = DesktopRig::ClipboardContent(display, "image/png");
    XCloseDisplay(display);
    ASSERT_TRUE(offered);
    // The signature alone is eight bytes, so a longer content is needed before substr can show
    // that picture data follows it.
    ASSERT_GT(offered->size(), kPngSignature.size());
    EXPECT_EQ(offered->substr(0, 8), kPngSignature);

    const std::string path = Folder().Path("Desktop/语音控制截图/shot.png");
    ASSERT_TRUE(capture.SaveAsPng(path));
    EXPECT_EQ(Vorn::Testing::ReadText(path), *offered);
    const auto left =
        std::distance(std::filesystem::directory_iterator(Folder().Path("Desktop/语音控制截图")),
                      std::filesystem::directory_iterator());
    EXPECT_EQ(left, 1) << "only the screenshot is left in its folder";
}

TEST_F(ScreenCaptureTest, NeedsAPictureFirst) {
    libs::common::utils::ScreenCapture capture;
    EXPECT_FALSE(capture.CopyToClipboard());
    EXPECT_FALSE(capture.SaveAsPng(Folder().Path("none.png")));
    ASSERT_TRUE(capture.Capture());
    // The release drops the picture, so saving fails as it did before the capture. The access
    // check shows that neither refused save left a file behind.
    capture.Release();
    EXPECT_FALSE(capture.SaveAsPng(Folder().Path("none.png")));
    EXPECT_NE(access(Folder().Path("none.png").c_str(), F_OK), 0);
}

}  // namespace
