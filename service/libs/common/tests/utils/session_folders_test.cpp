/*
 * Checks how the desktop folder follows from user-dirs.dirs: $HOME becomes the user's home, an
 * absolute path is kept, and a missing file, a relative path or an unclosed quote gives Desktop in
 * the home.
 */
#include "libs/common/utils/session_folders.h"

#include <gtest/gtest.h>

#include "vorn/test_support/temp_folder.h"

namespace {

TEST(SessionFoldersTest, FindsTheUsersDesktopFolder) {
    Vorn::Testing::TempFolder folder("vorn-user-dirs");
    Vorn::Processes::SessionUser user;
    user.home = "/home/ann";
    user.environment = {"XDG_CONFIG_HOME=" + folder.Root()};
    struct Case {
        const char* file;
        std::string desktop;
    };
    const Case cases[] = {
        {nullptr, "/home/ann/Desktop"},
        {"XDG_DESKTOP_DIR=\"$HOME/桌面\"\n", "/home/ann/桌面"},
        {"# comment\nXDG_DOWNLOAD_DIR=\"$HOME/dl\"\nXDG_DESKTOP_DIR=\"/data/desk\"\n",
         "/data/desk"},
        {"XDG_DESKTOP_DIR=\"relative/desk\"\n", "/home/ann/Desktop"},
        {"XDG_DESKTOP_DIR=\"$HOME/unterminated\n", "/home/ann/Desktop"},
    };
    for (const Case& c : cases) {
        // The case without a file has to run first, as the later ones leave theirs in the shared
        // folder.
        if (c.file) {
            folder.Write("user-dirs.dirs", c.file);
        }
        EXPECT_EQ(libs::common::utils::DesktopFolder(user), c.desktop) << (c.file ? c.file : "");
    }
}

}  // namespace
