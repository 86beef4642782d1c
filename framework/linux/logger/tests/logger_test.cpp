/*
 * Drives the process-wide logger through its public calls and judges it by the text files it
 * leaves behind. Each test starts the log in its own temporary folder, sends records through
 * QlogHappened or glog's stream, and reads the files back as lines or sizes. The running log is
 * shared by the whole process, so one left running would make the next test's start return
 * EALREADY.
 */
#include "vorn/logger/logger.h"

#include <glog/logging.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <regex>
#include <thread>

#include "scratch_folder.h"

namespace {

using testing::HasSubstr;

class LoggerTest : public testing::Test {
protected:
    // Runs also after a failed ASSERT, and before folder_ is destroyed, so the log ends while its
    // folder still exists. A second release does nothing.
    void TearDown() override { ReleaseLogger(); }

    int Start(unsigned totalMiB = 0, unsigned fileMiB = 0) {
        return InitLogger("tool", folder_.Path().string(), totalMiB, fileMiB);
    }

    ScratchFolder folder_;
};

TEST_F(LoggerTest, RecordCarriesSeverityFileLineAndFunction) {
    ASSERT_EQ(Start(), 0);
    struct Case {
        int level;
        const char* severity;
    };
    // Levels outside 0 to 3 fall to the nearest end. glog is given INFO for both 0 and 1, so DEBUG
    // can only come from the level passed beside the record.
    const Case cases[] = {{-1, "DEBUG"},  {0, "DEBUG"}, {1, "INFO"},
                          {2, "WARNING"}, {3, "ERROR"}, {9, "ERROR"}};
    for (const auto& c : cases) {
        QlogHappened("/src/app/subsystem_loader.cpp", 40 + c.level, "Vorn::SubsystemLoader::Load",
                     c.level, ("level " + std::to_string(c.level)).c_str());
    }
    ReleaseLogger();

    const auto lines = folder_.Lines();
    ASSERT_EQ(lines.size(), std::size(cases));
    const std::regex shape(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6} [A-Z]+ \d+ subsystem_loader\.cpp:\d+ Vorn::SubsystemLoader::Load\] level -?\d)");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_TRUE(std::regex_match(lines[i], shape));
        EXPECT_THAT(lines[i], HasSubstr(std::string(" ") + cases[i].severity + " "));
        EXPECT_THAT(lines[i], HasSubstr(":" + std::to_string(40 + cases[i].level) + " "));
    }
}

TEST_F(LoggerTest, GlogStreamRecordsReachTheLogToo) {
    ASSERT_EQ(Start(), 0);
    LOG(WARNING) << "from the stream log";
    ReleaseLogger();
    const auto lines = folder_.Lines();
    ASSERT_EQ(lines.size(), 1u);
    // A stream record brings no function name, so the bracket follows the line number directly.
    EXPECT_TRUE(std::regex_search(
        lines[0], std::regex(R"( WARNING \d+ logger_test\.cpp:\d+\] from the stream log$)")))
        << lines[0];
}

TEST_F(LoggerTest, RecordsBeforeStartAndAfterReleaseAreDropped) {
    QlogHappened(__FILE__, __LINE__, "before", 1, "before start");
    ASSERT_EQ(Start(), 0);
    QlogHappened(__FILE__, __LINE__, "during", 1, "while running");
    ReleaseLogger();
    QlogHappened(__FILE__, __LINE__, "after", 1, "after release");
    // Null pointers are not looked at here: without a running log the call returns first.
    QlogHappened(nullptr, 0, nullptr, 1, nullptr);

    const auto lines = folder_.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr("while running"));
}

TEST_F(LoggerTest, StartFailures) {
    EXPECT_EQ(InitLogger("", folder_.Path().string(), 0, 0), EINVAL);
    EXPECT_EQ(InitLogger("a/b", folder_.Path().string(), 0, 0), EINVAL);
    // Only the last folder of the path is made, so a missing parent fails the start. The failure
    // keeps no sink, which lets the next start succeed.
    EXPECT_NE(InitLogger("tool", (folder_.Path() / "missing" / "deeper").string(), 0, 0), 0);
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(Start(), EALREADY);
}

TEST_F(LoggerTest, FolderStaysWithinTotalLimitWhileWritingMoreThanIt) {
    ASSERT_EQ(Start(2, 1), 0);
    const std::string payload(1000, 'x');
    const int records = 6000;  // about 6 MiB, three times the folder's limit
    for (int i = 0; i < records; ++i) {
        QlogHappened(__FILE__, __LINE__, "Writer", 1, (std::to_string(i) + " " + payload).c_str());
        // Checked after every record, because the limit must hold during rotation too: a new 1 MiB
        // file is started only once the older ones take up 1 MiB or less.
        ASSERT_LE(folder_.TotalSize(), 2u * 1024 * 1024) << "after record " << i;
    }
    ReleaseLogger();

    for (const auto& file : folder_.Files()) {
        EXPECT_LE(std::filesystem::file_size(file), 1024u * 1024);
    }
    const auto lines = folder_.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines.back(), HasSubstr("] " + std::to_string(records - 1) + " x"));
    EXPECT_LT(lines.size(), static_cast<std::size_t>(records));  // the oldest were removed
}

TEST_F(LoggerTest, RecordsFromManyThreadsStayWhole) {
    // No total limit, so no file is removed and all 12000 records can be counted. At over 200
    // bytes each they exceed 2 MiB, so the threads also write across file changes.
    ASSERT_EQ(Start(0, 1), 0);
    constexpr int kThreads = 8;
    constexpr int kRecords = 1500;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            const std::string text = "thread " + std::to_string(t) + " " + std::string(200, 'y');
            for (int i = 0; i < kRecords; ++i) {
                QlogHappened(__FILE__, __LINE__, "Writer", 1, text.c_str());
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    ReleaseLogger();

    const auto lines = folder_.Lines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kRecords));
    const std::regex whole(R"(.* Writer\] thread \d y{200})");
    for (const auto& line : lines) {
        ASSERT_TRUE(std::regex_match(line, whole)) << line;
    }
}

TEST_F(LoggerTest, ReleaseWhileOtherThreadsLogIsHarmless) {
    ASSERT_EQ(Start(), 0);
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&stop] {
            while (!stop) {
                QlogHappened(__FILE__, __LINE__, "Writer", 2, "racing the release");
            }
        });
    }
    for (int round = 0; round < 20; ++round) {
        ReleaseLogger();
        ASSERT_EQ(Start(), 0);
    }
    stop = true;
    for (auto& writer : writers) {
        writer.join();
    }
    ReleaseLogger();
    // The number of lines is left open, since records that fall between a release and the next
    // start are dropped; those that were written must be complete.
    for (const auto& line : folder_.Lines()) {
        ASSERT_THAT(line, HasSubstr("] racing the release"));
    }
}

}  // namespace
