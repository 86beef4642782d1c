#include "vorn/process/user_rights.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "vorn/process/private_copy.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/text_file.h"
#include "vorn/test_support/throwaway_account.h"

namespace {

using Vorn::Processes::PlainFileRead;
using Vorn::Processes::ReadUserFile;

// Files of root beside files the throwaway account may read, in a folder it may enter.
class UserRights : public ::testing::Test {
protected:
    void SetUp() override {
        std::string whyNot;
        account_ = Vorn::Testing::ThrowawayAccount::Create(whyNot);
        if (!account_) {
            GTEST_SKIP() << whyNot;
        }
        auto user = Vorn::Processes::DescribeUser(account_->Uid(), {});
        ASSERT_TRUE(user);
        user_ = *user;
        ASSERT_EQ(chmod(folder_.Root().c_str(), 0755), 0);
        folder_.Write("open", "for everyone");
        folder_.Write("secret", "for root alone");
        ASSERT_EQ(chmod(folder_.Path("secret").c_str(), 0600), 0);
        folder_.Link(folder_.Path("secret"), "link-to-secret");
        ASSERT_EQ(mkfifo(folder_.Path("fifo").c_str(), 0666), 0);
    }

    std::unique_ptr<Vorn::Testing::ThrowawayAccount> account_;
    Vorn::Processes::SessionUser user_;
    Vorn::Testing::TempFolder folder_{"user-rights-test"};
};

TEST_F(UserRights, ReadsWhatTheUserMayReadAndNothingElse) {
    struct Case {
        const char* entry;
        PlainFileRead outcome;
    } const cases[] = {
        {"open", PlainFileRead::Read},
        {"secret", PlainFileRead::Unusable},
        {"link-to-secret", PlainFileRead::Unusable},
        {"fifo", PlainFileRead::Unusable},
        {"missing", PlainFileRead::Missing},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(ReadUserFile(user_, folder_.Path(c.entry), 1024, text), c.outcome) << c.entry;
    }
    std::string text;
    ASSERT_EQ(ReadUserFile(user_, folder_.Path("open"), 1024, text), PlainFileRead::Read);
    EXPECT_EQ(text, "for everyone");
    // This process itself still reads as root.
    EXPECT_EQ(Vorn::Processes::ReadPlainFile(folder_.Path("secret"), 1024, text),
              PlainFileRead::Read);
}

TEST_F(UserRights, OnlyTheJobsThreadTakesOnTheUsersIds) {
    uid_t jobUser = 0, jobRealUser = 0;
    gid_t jobGroup = 0;
    ASSERT_TRUE(Vorn::Processes::RunWithUserRights(user_, [&] {
        jobUser = geteuid();
        jobRealUser = getuid();
        jobGroup = getegid();
    }));
    EXPECT_EQ(jobUser, account_->Uid());
    EXPECT_EQ(jobRealUser, account_->Uid());
    EXPECT_EQ(jobGroup, account_->Gid());
    EXPECT_EQ(geteuid(), 0u);
    EXPECT_EQ(getegid(), 0u);
    EXPECT_THROW(Vorn::Processes::RunWithUserRights(
                     user_, [] { throw std::runtime_error("the job's own failure"); }),
                 std::runtime_error);
}

TEST_F(UserRights, APrivateCopyHoldsWhatTheUserReadsUnderOneName) {
    const std::string first = Vorn::Processes::PrivateCopyOfUserFile(user_, folder_.Path("open"),
                                                                     1024, "user-rights-test");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(Vorn::Testing::ReadText(first), "for everyone");
    // A program started with an environment that names the copy reads the same.
    FILE* child = popen(("cat " + first).c_str(), "r");
    ASSERT_NE(child, nullptr);
    char childRead[64] = {};
    EXPECT_EQ(fread(childRead, 1, sizeof childRead - 1, child), 12u);
    pclose(child);
    EXPECT_STREQ(childRead, "for everyone");
    // The copy is sealed: not even this process changes it.
    const int writer = open(first.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(write(writer, "x", 1), -1);
    close(writer);
    EXPECT_EQ(Vorn::Testing::ReadText(first), "for everyone");

    // The user's link to root's file gives an empty copy, in the same place.
    const std::string second = Vorn::Processes::PrivateCopyOfUserFile(
        user_, folder_.Path("link-to-secret"), 1024, "user-rights-test");
    EXPECT_EQ(second, first);
    EXPECT_EQ(Vorn::Testing::ReadText(second), "");
}

}  // namespace
