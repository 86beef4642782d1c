#include "size_capped_log_files.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "scratch_folder.h"

namespace {

using Vorn::Platform::SizeCappedLogFiles;

void Touch(const std::filesystem::path& file, std::size_t size) {
    std::ofstream(file) << std::string(size, 'o');
}

// Only files named like this log's files count towards its limit and may be removed.
TEST(SizeCappedLogFilesTest, RemovesOnlyTheOldestFilesOfItsOwnName) {
    ScratchFolder folder;
    const auto oldest = folder.Path() / "tool_20200101-000000_1_000000.log";
    const auto older = folder.Path() / "tool_20200101-000001_1_000001.log";
    const std::filesystem::path strangers[] = {
        folder.Path() / "tool_extra_20200101-000000_1_000000.log",
        folder.Path() / "other_20200101-000000_1_000000.log", folder.Path() / "tool.txt",
        folder.Path() / "tool_20200101-000000_1_000000.log.bak"};
    Touch(oldest, 400);
    Touch(older, 400);
    for (const auto& stranger : strangers) {
        Touch(stranger, 400);
    }
    const auto now = std::filesystem::file_time_type::clock::now();
    std::filesystem::last_write_time(oldest, now - std::chrono::hours(2));
    std::filesystem::last_write_time(older, now - std::chrono::hours(1));

    SizeCappedLogFiles files("tool", folder.Path(), 1000, 300);
    ASSERT_EQ(files.Open(), 0);  // 800 + room for 300 exceeds 1000: the oldest goes

    EXPECT_FALSE(std::filesystem::exists(oldest));
    EXPECT_TRUE(std::filesystem::exists(older));
    for (const auto& stranger : strangers) {
        EXPECT_TRUE(std::filesystem::exists(stranger)) << stranger;
    }
}

TEST(SizeCappedLogFilesTest, RecordLongerThanAFileIsCut) {
    ScratchFolder folder;
    SizeCappedLogFiles files("tool", folder.Path(), 0, 100);
    ASSERT_EQ(files.Open(), 0);
    files.Write(std::string(60, 'a'));
    files.Write(std::string(250, 'b'));  // starts a new file, cut to 100 bytes
    files.Close();
    const auto lines = folder.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(60, 'a'));
    EXPECT_EQ(lines[1], std::string(100, 'b'));
}

// A thread that checks files as another account (one acting for the desktop's user) may be the one
// whose record starts the next file, which the folder, private to the program's account, refuses
// it: that record is lost, but the log goes on with the next record of a thread that may.
TEST(SizeCappedLogFilesTest, ALogGoesOnAfterAThreadWithoutTheFoldersRightsFailedToStartAFile) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to check files as another account on a thread";
    }
    ScratchFolder folder;
    SizeCappedLogFiles files("tool", folder.Path(), 0, 100);
    ASSERT_EQ(files.Open(), 0);
    files.Write(std::string(60, 'a'));
    std::thread([&] {
        // For this thread alone: the raw call, not the C library's, which changes every thread.
        constexpr long kNobody = 65534;
        ASSERT_EQ(syscall(SYS_setfsuid, kNobody), 0);
        ASSERT_EQ(syscall(SYS_setfsuid, -1), kNobody);
        files.Write(std::string(60, 'b'));  // needs a new file, which this thread cannot make
        syscall(SYS_setfsuid, 0);
    }).join();
    files.Write(std::string(60, 'c'));
    files.Close();
    const auto lines = folder.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(60, 'a'));
    EXPECT_EQ(lines[1], std::string(60, 'c'));
}

}  // namespace
