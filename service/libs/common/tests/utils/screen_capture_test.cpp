#include "libs/common/utils/screen_capture.h"

#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <cstdio>
#include <cstdlib>

#include "libs/common/utils/session.h"
#include "libs/common/utils/user_file.h"
#include "utils_desktop_fixture.h"
#include "vorn/application/log_hook.h"
#include "vorn/desktop/clipboard.h"
#include "vorn/foundation/exception.h"
#include "vorn/test_support/met_exception_types.h"
#include "vorn/test_support/no_new_descriptors.h"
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

void LogToStandardError(const char*, int, const char* function, int, const char* text) {
    std::fprintf(stderr, "%s: %s\n", function, text);
}

// The clipboard the copies share is made at the first copy. With no descriptor left for the wake
// of its thread, that copy fails and says why; the next one, with descriptors again, makes the
// clipboard and copies. Exits 0 when both happened.
[[noreturn]] void CopyWithoutDescriptorsThenWith() {
    int status = 0;
    {
        // A server of its own, ended before the exit: the test waits for every process that
        // could still hold its report.
        DesktopRig::XvfbServer server;
        if (!server.Running()) {
            _exit(3);
        }
        setenv("VORN_DESKTOP_DISPLAY", server.Display().c_str(), 1);
        const auto user = Vorn::Processes::DescribeUser(getuid(), {"DISPLAY=" + server.Display()});
        libs::common::utils::SetSessionUserLookup([user] { return user; });
        Vorn::SetLogHook(&LogToStandardError);
        libs::common::utils::ScreenCapture capture;
        bool copiedWithout = true;
        if (!capture.Capture()) {
            status = 4;
        } else {
            {
                Vorn::Testing::MeetSystemExceptionTypes();  // while descriptors are left
                Vorn::Testing::NoNewDescriptors none;
                copiedWithout = !none.Lowered() || capture.CopyToClipboard();
            }
            status = !copiedWithout && capture.CopyToClipboard() ? 0 : 1;
        }
    }
    // A whole exit: the clipboard's thread and the threads it started are joined, as in a
    // program that ends.
    std::exit(status);
}

// In a process of its own: this test program's clipboard may have been made by an earlier test.
TEST(ScreenCaptureDeathTest, ACopyWithoutDescriptorsFailsAndTheNextOneMakesTheClipboard) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CopyWithoutDescriptorsThenWith(), ::testing::ExitedWithCode(0),
                "CopyToClipboard: .*clipboard's thread");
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
