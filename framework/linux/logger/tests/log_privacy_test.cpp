// The log holds what the user said and which programs the user ran: no other account may read it
// or list its folder, whoever made the folder and whatever the umask.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "vorn/logger/logger.h"
#include "vorn/test_support/as_account.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/text_file.h"
#include "vorn/test_support/throwaway_account.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

constexpr const char* kUtterance = "Speech asr result \xEF\xBC\x9A open the class timetable";

mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 07777;
}

// A log folder inside a folder every account may enter, written with a umask that narrows nothing:
// only the logger's own modes keep others out.
class LogPrivacyTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(parent_.Root().empty());
        ASSERT_EQ(::chmod(parent_.Root().c_str(), 0755), 0);
        previousUmask_ = ::umask(0);
    }
    void TearDown() override {
        ReleaseLogger();
        ::umask(previousUmask_);
    }

    // Logs the utterance and enough besides that the log starts a second file.
    void WriteTheLog() {
        ASSERT_EQ(InitLogger("VellixService", folder_.string(), 0, 1), 0);
        QlogHappened("speech_session.cpp", 88, "libs::voice::SpeechSession::OnResult", 1,
                     kUtterance);
        const std::string filler(1000, 'f');
        for (int i = 0; i < 1100; ++i) {
            QlogHappened("filler.cpp", 1, "Filler", 1, filler.c_str());
        }
        ReleaseLogger();
    }

    std::vector<fs::path> LogFiles() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            files.push_back(entry.path());
        }
        return files;
    }

    Vorn::Testing::TempFolder parent_{"vorn-log-privacy"};
    const fs::path folder_ = fs::path(parent_.Root()) / "log";
    mode_t previousUmask_ = 0;
};

// The folder as the logger finds it: missing, or left open to everyone by an older run together
// with a file of that run.
struct FolderCase {
    const char* what;
    std::function<void(const fs::path&)> prepare;
};
const FolderCase kFolderCases[] = {
    {"missing", [](const fs::path&) {}},
    {"left 0755 by an older run",
     [](const fs::path& folder) {
         ::mkdir(folder.c_str(), 0755);
         Vorn::Testing::WriteText((folder / "VellixService_20260101-000000_1_000000.log").string(),
                                  "old");
     }},
};

TEST_F(LogPrivacyTest, FolderAndEveryFileArePrivateToTheProgramsAccount) {
    for (const auto& folderCase : kFolderCases) {
        SCOPED_TRACE(folderCase.what);
        fs::remove_all(folder_);
        folderCase.prepare(folder_);
        WriteTheLog();

        EXPECT_EQ(ModeOf(folder_), 0700u);
        std::size_t written = 0;
        for (const auto& file : LogFiles()) {
            if (file.filename().string().find("20260101-000000") != std::string::npos) {
                continue;  // the older run's file: the folder now keeps it from others
            }
            EXPECT_EQ(ModeOf(file), 0600u) << file;
            ++written;
        }
        EXPECT_GE(written, 2u);  // the first file and the one started when it was full
    }
}

TEST_F(LogPrivacyTest, AnotherAccountCannotReadTheLogOrListItsFolder) {
    std::string whyNot;
    const auto account = Vorn::Testing::ThrowawayAccount::Create(whyNot);
    if (!account) {
        GTEST_SKIP() << whyNot;
    }
    for (const auto& folderCase : kFolderCases) {
        SCOPED_TRACE(folderCase.what);
        fs::remove_all(folder_);
        folderCase.prepare(folder_);
        WriteTheLog();

        std::string log;
        for (const auto& file : LogFiles()) {
            log += Vorn::Testing::ReadText(file.string());
        }
        EXPECT_THAT(log, HasSubstr(std::string("OnResult] ") + kUtterance + "\n"));

        const std::string first = LogFiles().front().string();
        const bool keptOut = Vorn::Testing::AsAccount(
            account->Uid(),
            [&] {
                errno = 0;
                const int fd = ::open(first.c_str(), O_RDONLY | O_CLOEXEC);
                const bool fileRefused = fd < 0 && errno == EACCES;
                if (fd >= 0) {
                    ::close(fd);
                }
                errno = 0;
                DIR* listing = ::opendir(folder_.c_str());
                const bool listingRefused = listing == nullptr && errno == EACCES;
                if (listing != nullptr) {
                    ::closedir(listing);
                }
                return fileRefused && listingRefused;
            },
            account->Gid());
        EXPECT_TRUE(keptOut);
    }
}

}  // namespace
