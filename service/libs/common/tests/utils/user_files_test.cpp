// The desktop actions read the session user's files (launchers, mimeapps.list, user-dirs.dirs)
// with the user's rights and never wait on one of them.
#include <dirent.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "libs/common/utils/default_applications.h"
#include "libs/common/utils/desktop_applications.h"
#include "libs/common/utils/launcher_start.h"
#include "libs/common/utils/session_folders.h"
#include "libs/common/utils/start_menu_apps.h"
#include "vorn/test_support/fifo_release.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/throwaway_account.h"

namespace {

using ::testing::Contains;
using ::testing::Not;

// Name and Exec are the same word, so a scan that takes this launcher lists it under that word and
// under its file name.
std::string Launcher(const std::string& name) {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + name + "\n";
}

std::string DefaultEditor(const std::string& id) {
    return "[Default Applications]\ntext/plain=" + id + "\n";
}

// A session user that is an account of its own (not root), with its XDG folders in the test's
// folder, and a file there that only root may read.
class UserFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string whyNot;
        account_ = Vorn::Testing::ThrowawayAccount::Create(whyNot);
        if (!account_) {
            GTEST_SKIP() << whyNot;
        }
        // The account is neither the folder's owner nor root. Without search rights for others
        // here it could reach nothing below, and the checks that a file is not read would pass for
        // the wrong reason.
        ASSERT_EQ(chmod(folder_.Root().c_str(), 0755), 0);
        // The four XDG folders lead into the test's folder, while the home stays the account's
        // own; the desktop check relies on that.
        auto user = Vorn::Processes::DescribeUser(
            account_->Uid(),
            {"XDG_DATA_HOME=" + folder_.Path("data"), "XDG_DATA_DIRS=" + folder_.Path("system"),
             "XDG_CONFIG_HOME=" + folder_.Path("config"),
             "XDG_CONFIG_DIRS=" + folder_.Path("sysconfig")});
        ASSERT_TRUE(user);
        user_ = *user;
        // Made up front because mkfifo creates no missing parent folders.
        folder_.MakeFolders("config");
        folder_.MakeFolders("data/applications");
    }

    // A file of root's that the user may not read.
    std::string RootOnly(const std::string& relative, const std::string& content) {
        folder_.Write(relative, content);
        EXPECT_EQ(chmod(folder_.Path(relative).c_str(), 0600), 0);
        return folder_.Path(relative);
    }

    // A plain open of a FIFO for reading blocks until somebody opens it for writing, which is the
    // wait these tests look for. The umask may take write bits from 0666; the user needs just the
    // read bit.
    std::string Fifo(const std::string& relative) {
        EXPECT_EQ(mkfifo(folder_.Path(relative).c_str(), 0666), 0);
        return folder_.Path(relative);
    }

    // Members are destroyed in reverse order, so the account outlives the folder whose files were
    // made for it.
    std::unique_ptr<Vorn::Testing::ThrowawayAccount> account_;
    Vorn::Processes::SessionUser user_;
    Vorn::Testing::TempFolder folder_{"vorn-user-files"};
};

// Joins the text/plain defaults in the order of the lists. A list that was not read adds nothing,
// so comparing the whole result shows that nothing slipped in beside the expected id.
std::vector<std::string> DefaultEditors(
    const std::vector<libs::common::utils::MimeAppsList>& lists) {
    std::vector<std::string> ids;
    for (const auto& list : lists) {
        const auto found = list.defaults.find("text/plain");
        if (found != list.defaults.end()) {
            ids.insert(ids.end(), found->second.begin(), found->second.end());
        }
    }
    return ids;
}

TEST_F(UserFilesTest, AListLinkedToRootsFileIsNotRead) {
    // The link lies in the user's own config folder, but its target has mode 0600. Read with
    // root's rights it would put secret.desktop into the result; the system list shows that
    // reading goes on past the refused one.
    const std::string secret = RootOnly("root/mimeapps.list", DefaultEditor("secret.desktop"));
    folder_.Link(secret, "config/mimeapps.list");
    folder_.Write("sysconfig/mimeapps.list", DefaultEditor("open.desktop"));

    const auto lists = libs::common::utils::ReadMimeAppsLists(user_, {});
    EXPECT_EQ(DefaultEditors(lists), std::vector<std::string>{"open.desktop"});
}

TEST_F(UserFilesTest, AFifoInTheUsersFoldersHoldsNothingUp) {
    // One FIFO for each reader below: the default applications, the desktop folder and the
    // launcher scan. The ordinary files written next show that a reader passes over the FIFO and
    // still finds the rest.
    const std::vector<std::string> fifos = {Fifo("config/mimeapps.list"),
                                            Fifo("config/user-dirs.dirs"),
                                            Fifo("data/applications/fifo.desktop")};
    folder_.Write("sysconfig/mimeapps.list", DefaultEditor("open.desktop"));
    folder_.Write("data/applications/open.desktop", Launcher("Open"));

    std::vector<libs::common::utils::MimeAppsList> lists;
    EXPECT_TRUE(Vorn::Testing::EndsWithoutAWriter(
        [&] { lists = libs::common::utils::ReadMimeAppsLists(user_, {}); }, fifos));
    EXPECT_EQ(DefaultEditors(lists), std::vector<std::string>{"open.desktop"});

    std::string desktop;
    EXPECT_TRUE(Vorn::Testing::EndsWithoutAWriter(
        [&] { desktop = libs::common::utils::DesktopFolder(user_); }, fifos));
    // A FIFO in place of user-dirs.dirs counts as no setting, so the answer is the default below
    // the home.
    EXPECT_EQ(desktop, user_.home + "/Desktop");

    libs::common::utils::StartMenuScan scan;
    EXPECT_TRUE(Vorn::Testing::EndsWithoutAWriter(
        [&] { scan = libs::common::utils::ScanCommonStartMenu(user_); }, fifos));
    EXPECT_THAT(scan.apps, Contains(::testing::Key("Open")));
}

// A launcher's TryExec and Exec programs are looked up as the user sees the files: a program in
// a folder of root's that the user may not read, or one that only root may execute, is not
// installed for the user, whatever root sees.
TEST_F(UserFilesTest, ALaunchersProgramsAreLookedUpWithTheUsersRights) {
    const auto program = [this](const std::string& relative, mode_t mode) {
        folder_.Write(relative, "#!/bin/sh\n");
        EXPECT_EQ(chmod(folder_.Path(relative).c_str(), mode), 0);
        return folder_.Path(relative);
    };
    folder_.MakeFolders("open");
    folder_.MakeFolders("private");
    const std::string open = program("open/app", 0755);
    // Mode 0744 lets others read the program but not run it, while root, its owner, may do both.
    program("open/roots", 0744);
    const std::string hidden = program("private/app", 0755);
    program("private/hidden", 0755);
    // The programs inside have mode 0755, so it is the folder alone that hides them from the user.
    ASSERT_EQ(chmod(folder_.Path("private").c_str(), 0700), 0);
    // In the second case private/app comes first on the PATH and root can see it, yet the lookup
    // has to pass over it and end at open/app. In the fifth the Exec program could start, but the
    // hidden TryExec program is enough to refuse it.
    struct Case {
        const char* what;
        std::string lines;
        std::string path;      // the user's PATH
        std::string expected;  // the program that starts; empty when refused
    } const cases[] = {
        {"found where the user may look", "Exec=app", folder_.Path("open"), open},
        {"a name on the PATH in root's folder first", "Exec=app",
         folder_.Path("private") + ":" + folder_.Path("open"), open},
        {"a name only in root's folder", "Exec=hidden", folder_.Path("private"), ""},
        {"a full path in root's folder", "Exec=" + hidden, "", ""},
        {"a TryExec in root's folder", "Exec=" + open + "\nTryExec=" + hidden, "", ""},
        {"a program only root may execute", "Exec=roots", folder_.Path("open"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The user is described anew because the PATH differs from case to case. The XDG folders
        // can be left out, as the launcher is handed over by its full path.
        auto user = Vorn::Processes::DescribeUser(user_.uid, {"PATH=" + c.path});
        ASSERT_TRUE(user);
        folder_.Write("data/applications/app.desktop",
                      "[Desktop Entry]\nType=Application\nName=App\n" + c.lines + "\n");
        const auto start = libs::common::utils::StartOfLauncher(
            *user, folder_.Path("data/applications/app.desktop"));
        // An empty argv is how a refusal shows; the problem text is printed when the comparison
        // fails.
        EXPECT_EQ(start.argv, c.expected.empty() ? std::vector<std::string>()
                                                 : std::vector<std::string>{c.expected})
            << start.problem;
    }
}

TEST_F(UserFilesTest, ALauncherLinkedToRootsFileIsLeftOut) {
    const std::string secret = RootOnly("root/stolen.desktop", Launcher("Stolen"));
    folder_.Link(secret, "data/applications/stolen.desktop");
    folder_.Write("data/applications/open.desktop", Launcher("Open"));
    // This link leads to a file the user may read, so links as such are not refused. Its Name is
    // Open like its target's, which leaves the file name linked as the sign that it was taken.
    folder_.Link(folder_.Path("data/applications/open.desktop"),
                 "data/applications/linked.desktop");

    const auto scan = libs::common::utils::ScanCommonStartMenu(user_);
    EXPECT_THAT(scan.apps, Contains(::testing::Key("Open")));
    EXPECT_THAT(scan.apps, Contains(::testing::Key("linked")));  // a link the user may follow
    EXPECT_THAT(scan.apps, Not(Contains(::testing::Key("Stolen"))));
    // A launcher can be listed by its Name and by its file name, so both spellings have to be
    // absent.
    EXPECT_THAT(scan.apps, Not(Contains(::testing::Key("stolen"))));
    ASSERT_EQ(scan.folders.size(), 2u);
    // Two launchers, open and linked; the stolen one is missing here as well and not just from the
    // names.
    EXPECT_EQ(scan.folders[0].size(), 2u);
}

// How many descriptors this process has open now.
std::size_t OpenDescriptors() {
    // The count includes the two dot entries and the descriptor of this listing itself. That
    // surplus is the same in each call, so it cancels out when two counts are subtracted.
    std::size_t count = 0;
    if (DIR* folder = opendir("/proc/self/fd")) {
        while (readdir(folder) != nullptr) {
            ++count;
        }
        closedir(folder);
    }
    return count;
}

// Makes `levels` folders each inside the last, below `top`, with a launcher in the innermost.
void MakeNestedFolders(const std::string& top, int levels) {
    // Goes down by descriptor instead of by path: each level adds two characters, so 2000 levels
    // make 4000, close to the 4096 that Linux allows for one path.
    int current = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(current, 0);
    for (int level = 0; level < levels; ++level) {
        ASSERT_EQ(mkdirat(current, "n", 0755), 0);
        const int inner = openat(current, "n", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Closing the outer folder at once keeps the helper at two open folders at most, however
        // deep it goes.
        close(current);
        ASSERT_GE(inner, 0);
        current = inner;
    }
    const std::string launcher = Launcher("Deep");
    const int file = openat(current, "deep.desktop", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    EXPECT_EQ(write(file, launcher.data(), launcher.size()), static_cast<ssize_t>(launcher.size()));
    close(file);
    close(current);
}

TEST(LauncherWalkTest, ThousandsOfNestedFoldersTakeFewDescriptors) {
    Vorn::Testing::TempFolder folder("vorn-nested-launchers");
    folder.MakeFolders("apps");
    MakeNestedFolders(folder.Path("apps"), 2000);
    // Has to come after the nesting, because mkdirat fails on a folder n that is already there.
    folder.Write("apps/n/n/shallow.desktop", Launcher("Shallow"));

    // Taken before the second thread starts, as the base from which the walk's own descriptors are
    // counted.
    const std::size_t before = OpenDescriptors();
    std::atomic<bool> walking{true};
    std::atomic<std::size_t> most{0};
    std::thread counter([&] {
        while (walking) {
            // Only this thread writes the highest count, so a plain load and store is enough; the
            // atomic is for the reads in the main thread.
            most = std::max(most.load(), OpenDescriptors());
        }
    });
    while (most == 0) {
        std::this_thread::yield();  // counting from the walk's start
    }
    const auto launchers = libs::common::utils::ReadLaunchers(folder.Path("apps"));
    // The counting loop ends on this flag alone, so it has to be cleared before the join.
    walking = false;
    counter.join();

    std::vector<std::string> ids;
    for (const auto& launcher : launchers) {
        ids.push_back(launcher.id);
    }
    // The id is the path below the scanned folder with dashes for slashes: n/n/shallow.desktop
    // becomes n-n-shallow.desktop.
    EXPECT_THAT(ids, Contains("n-n-shallow.desktop"));
    // The walk stops somewhere above the 2000th level, so the innermost launcher is not found; the
    // shallow one shows that the walk did go down.
    EXPECT_EQ(std::count_if(ids.begin(), ids.end(),
                            [](const std::string& id) { return id.find("deep") != id.npos; }),
              0);
    // One per folder level open at once, and the few of the test's counting.
    EXPECT_LE(most - before, 16u);
}

}  // namespace
