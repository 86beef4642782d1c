#include "libs/common/utils/screen_capture.h"

#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include "libs/common/utils/user_file.h"
#include "utils_desktop_fixture.h"
#include "vorn/desktop/clipboard.h"
#include "vorn/test_support/text_file.h"

namespace {

const std::string kPngSignature = "\x89PNG\r\n\x1a\n";

class ScreenCaptureTest : public UtilsDesktopTest {};

TEST_F(ScreenCaptureTest, CapturesToTheClipboardAndToANewFolder) {
    libs::common::utils::ScreenCapture capture;
    ASSERT_TRUE(capture.Capture());
    ASSERT_TRUE(capture.CopyToClipboard());
    const auto offered = Vorn::Desktop::Clipboard::GetPngImage();
    ASSERT_TRUE(offered);
    ASSERT_GT(offered->size(), kPngSignature.size());
    EXPECT_EQ(std::string(offered->begin(), offered->begin() + 8), kPngSignature);

    const std::string path = Folder().Path("Desktop/语音控制截图/shot.png");
    ASSERT_TRUE(capture.SaveAsPng(path));
    const std::string saved = Vorn::Testing::ReadText(path);
    EXPECT_EQ(saved, std::string(offered->begin(), offered->end()));
    EXPECT_NE(access((path + ".part").c_str(), F_OK), 0);
}

TEST_F(ScreenCaptureTest, NeedsAPictureFirst) {
    libs::common::utils::ScreenCapture capture;
    EXPECT_FALSE(capture.CopyToClipboard());
    EXPECT_FALSE(capture.SaveAsPng(Folder().Path("none.png")));
    ASSERT_TRUE(capture.Capture());
    capture.Release();
    EXPECT_FALSE(capture.SaveAsPng(Folder().Path("none.png")));
    EXPECT_NE(access(Folder().Path("none.png").c_str(), F_OK), 0);
}

// Root writes for the user only what the user could write.
TEST(UserFileTest, WritesWithTheRightsOfTheUserAlone) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to take on another account";
    }
    const auto nobody = Vorn::Processes::DescribeUser(65534, {});
    ASSERT_TRUE(nobody);
    Vorn::Testing::TempFolder folder("vorn-user-file");
    ASSERT_EQ(chmod(folder.Root().c_str(), 0755), 0);
    folder.MakeFolders("users");
    ASSERT_EQ(chown(folder.Path("users").c_str(), 65534, 65534), 0);
    const std::vector<uint8_t> bytes = {'p', 'n', 'g'};

    EXPECT_TRUE(libs::common::utils::WriteFileAsUser(*nobody, folder.Path("users/a/b.png"), bytes));
    struct stat info {};
    ASSERT_EQ(stat(folder.Path("users/a/b.png").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(Vorn::Testing::ReadText(folder.Path("users/a/b.png")), "png");

    // A folder of root's, and a link the user planted towards one: refused.
    EXPECT_FALSE(libs::common::utils::WriteFileAsUser(*nobody, folder.Path("c.png"), bytes));
    folder.MakeFolders("rootonly");
    folder.Link(folder.Path("rootonly"), "users/link");
    EXPECT_FALSE(
        libs::common::utils::WriteFileAsUser(*nobody, folder.Path("users/link/d.png"), bytes));
    EXPECT_EQ(folder.EntryCount(), 2u);  // users, rootonly
    EXPECT_NE(access(folder.Path("rootonly/d.png").c_str(), F_OK), 0);
}

}  // namespace
