/*
 * Checks the conversion of file times and the creation of directories on the real file system. The
 * directory tests share a fixture that gives each test an empty root folder and removes it
 * afterwards. They cover missing parents, paths that already exist, and the access rights of
 * private directories.
 */
#include "vorn/string/file_util.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(FileUtilTest, FileTimeCountsFromNineteenSeventy) {
    // The static_assert also requires that the conversion can run at compile time. The result
    // keeps the input's unit, 10000000 to the second; only the zero point moves.
    static_assert(Vorn::FileTimeToUnixTime(116444736000000000LL) == 0);
    // 2001-09-09 01:46:40 UTC, 10^9 seconds after 1970.
    EXPECT_EQ(Vorn::FileTimeToUnixTime(116444736000000000LL + 10000000LL * 1000000000LL),
              10000000LL * 1000000000LL);
    // Times before 1970 come out negative.
    EXPECT_EQ(Vorn::FileTimeToUnixTime(0), -116444736000000000LL);
}

class EnsureDirectoryTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep test runs that happen side by side out of each
        // other's folders.
        root_ = fs::path(testing::TempDir()) /
                ("ensure_directory_" + std::to_string(::getpid()) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run may have left under the same name.
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
};

TEST_F(EnsureDirectoryTest, CreatesEveryMissingLevel) {
    const fs::path nested = root_ / "a" / "b" / "c";
    EXPECT_TRUE(Vorn::EnsureDirectory(nested.string()));
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_TRUE(Vorn::EnsureDirectory(nested.string()));  // already there
    EXPECT_TRUE(Vorn::EnsureDirectory((root_ / "d" / "e/").string()));
    EXPECT_TRUE(fs::is_directory(root_ / "d" / "e"));
}

TEST_F(EnsureDirectoryTest, ExistingFileCountsButCannotBeAParent) {
    const fs::path file = root_ / "file";
    // The temporary stream is closed at the end of this statement, so the file exists before the
    // checks.
    std::ofstream(file) << "x";
    EXPECT_TRUE(Vorn::EnsureDirectory(file.string()));
    EXPECT_FALSE(Vorn::EnsureDirectory((file / "sub").string()));
    EXPECT_FALSE(Vorn::EnsureDirectory(""));
}

// Even with a umask that narrows nothing, the folder itself is the owner's alone from the start.
TEST_F(EnsureDirectoryTest, PrivateDirectoryIsMadeForItsOwnerAlone) {
    // The umask belongs to the whole process and is put back after the loop. The loop uses EXPECT
    // and not ASSERT, because ASSERT would return from the test before that happens.
    const mode_t previous = ::umask(0);
    for (const char* relative : {"a/b/log", "c/crash/"}) {
        SCOPED_TRACE(relative);
        const fs::path made = root_ / relative;
        EXPECT_TRUE(Vorn::EnsurePrivateDirectory(made.string()));
        EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all);
        // Two steps up from "a/b/log" is "a". For "c/crash/" the first step only drops the
        // trailing slash, so the second reaches "c".
        EXPECT_TRUE(fs::is_directory(made.parent_path().parent_path()));
    }
    ::umask(previous);
    fs::create_directory(root_ / "open");
    // Sets the rights explicitly, since those given by create_directory depend on the umask.
    fs::permissions(root_ / "open", fs::perms(0755));
    EXPECT_TRUE(Vorn::EnsurePrivateDirectory((root_ / "open").string()));  // it keeps its rights
    EXPECT_EQ(fs::status(root_ / "open").permissions(), fs::perms(0755));
    EXPECT_FALSE(Vorn::EnsurePrivateDirectory(""));
}

}  // namespace
