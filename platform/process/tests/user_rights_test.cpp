#include "vorn/process/user_rights.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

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
        folder_.Write("mine", "for the user alone");
        ASSERT_EQ(chown(folder_.Path("mine").c_str(), account_->Uid(), account_->Gid()), 0);
        ASSERT_EQ(chmod(folder_.Path("mine").c_str(), 0600), 0);
        folder_.Link(folder_.Path("secret"), "link-to-secret");
        // What a root program has mapped, which only a tracer may see: capabilities kept would
        // let the reading thread past that check.
        folder_.Link("/proc/" + std::to_string(getppid()) + "/maps", "link-to-root-process");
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
        {"mine", PlainFileRead::Read},
        {"secret", PlainFileRead::Unusable},
        {"link-to-secret", PlainFileRead::Unusable},
        {"fifo", PlainFileRead::Unusable},
        {"missing", PlainFileRead::Missing},
        {"link-to-root-process", PlainFileRead::Unusable},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(ReadUserFile(user_, folder_.Path(c.entry), 1 << 20, text), c.outcome) << c.entry;
    }
    std::string text;
    ASSERT_EQ(ReadUserFile(user_, folder_.Path("open"), 1024, text), PlainFileRead::Read);
    EXPECT_EQ(text, "for everyone");
    // This process itself still reads as root.
    EXPECT_EQ(Vorn::Processes::ReadPlainFile(folder_.Path("secret"), 1024, text),
              PlainFileRead::Read);
}

// The ids of a line of the calling thread's status ("Uid:" or "Gid:"): real, effective, saved and
// file-system.
std::string ThreadIds(const std::string& line) {
    std::ifstream status("/proc/thread-self/status");
    for (std::string text; std::getline(status, text);) {
        if (text.rfind(line, 0) == 0) {
            std::istringstream fields(text.substr(line.size()));
            std::string id, ids;
            while (fields >> id) {
                ids += (ids.empty() ? "" : " ") + id;
            }
            return ids;
        }
    }
    return {};
}

TEST_F(UserRights, OnlyTheJobsThreadTakesOnTheUsersFileSystemIds) {
    std::string jobUsers, jobGroups;
    ASSERT_TRUE(Vorn::Processes::RunWithUserRights(user_, [&] {
        jobUsers = ThreadIds("Uid:");
        jobGroups = ThreadIds("Gid:");
    }));
    EXPECT_EQ(jobUsers, "0 0 0 " + std::to_string(account_->Uid()));
    EXPECT_EQ(jobGroups, "0 0 0 " + std::to_string(account_->Gid()));
    EXPECT_EQ(ThreadIds("Uid:"), "0 0 0 0");
    EXPECT_EQ(ThreadIds("Gid:"), "0 0 0 0");
    EXPECT_THROW(Vorn::Processes::RunWithUserRights(
                     user_, [] { throw std::runtime_error("the job's own failure"); }),
                 std::runtime_error);
}

// The user's signals to the thread that reads for the user: 0 asks whether any may be sent, and
// SIGSTOP and SIGKILL would stop or end the whole program. Each is refused.
TEST_F(UserRights, TheUserCannotSignalTheThreadThatReadsForTheUser) {
    const int signals[] = {0, SIGSTOP, SIGKILL};
    std::promise<pid_t> reader;
    std::promise<void> release;
    std::thread runner([&] {
        Vorn::Processes::RunWithUserRights(user_, [&] {
            reader.set_value(static_cast<pid_t>(syscall(SYS_gettid)));
            release.get_future().wait();
        });
    });
    const pid_t thread = reader.get_future().get();
    int answers[3] = {-1, -1, -1};  // the error of each signal, 0 when it was sent
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    if (child == 0) {
        // The session user's own program: only system calls from here on.
        if (setgroups(0, nullptr) != 0 ||
            setresgid(account_->Gid(), account_->Gid(), account_->Gid()) != 0 ||
            setresuid(account_->Uid(), account_->Uid(), account_->Uid()) != 0) {
            _exit(2);
        }
        for (int index = 0; index < 3; ++index) {
            answers[index] =
                syscall(SYS_tgkill, getppid(), thread, signals[index]) == 0 ? 0 : errno;
            if (answers[index] == 0) {
                break;  // the rest would stop or end the test itself
            }
        }
        _exit(write(pipeEnds[1], answers, sizeof answers) == sizeof answers ? 0 : 3);
    }
    close(pipeEnds[1]);
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_EQ(read(pipeEnds[0], answers, sizeof answers), static_cast<ssize_t>(sizeof answers));
    close(pipeEnds[0]);
    release.set_value();
    runner.join();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ(answers[index], EPERM) << "signal " << signals[index];
    }
}

// Taking on the user's ids makes a process non-dumpable; the process is dumpable again after.
TEST_F(UserRights, TheProcessStaysDumpable) {
    ASSERT_EQ(prctl(PR_SET_DUMPABLE, 1), 0);
    std::string text;
    ASSERT_EQ(ReadUserFile(user_, folder_.Path("mine"), 1024, text), PlainFileRead::Read);
    EXPECT_EQ(prctl(PR_GET_DUMPABLE), 1);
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
