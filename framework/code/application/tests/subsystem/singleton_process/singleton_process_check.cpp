#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "vorn/test_support/account_process.h"
#include "vorn/test_support/as_account.h"
#include "vorn/test_support/throwaway_account.h"

namespace {

constexpr uid_t kNobody = 65534;
constexpr int kOtherInstanceExitCode = 75;
const char* const kGiveWay = "Other Instance Already Run, Now Exit";

// Each test keeps its named events in a folder of its own that every account can use, and the
// test's own account has a runtime folder, where its events go when no program of root made the
// accounts folder.
class SingletonProcessTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "vorn-si-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        ::chmod(folder_.c_str(), 01777);
        ::setenv("VORN_NAMED_EVENTS_DIR", folder_.c_str(), 1);
        const std::string runtime = folder_ + "/own-runtime";
        ::mkdir(runtime.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_RUNTIME_DIR");
        ::unsetenv("VORN_NAMED_EVENTS_DIR");
        std::filesystem::remove_all(folder_);
    }

    static std::unique_ptr<ChildProcess> Start(std::vector<std::string> arguments,
                                               std::optional<uid_t> user = std::nullopt) {
        return std::make_unique<ChildProcess>(VORN_SINGLETON_PROGRAM, arguments, user);
    }

    static void ExpectGivesWay(ChildProcess& later) {
        EXPECT_EQ(later.ReadLine(), kGiveWay);
        EXPECT_EQ(later.Wait(), kOtherInstanceExitCode);
    }

    // The knock channels left anywhere in the events folders.
    std::vector<std::string> KnockChannels() const {
        std::vector<std::string> channels;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(
                 folder_, std::filesystem::directory_options::skip_permission_denied, ignored)) {
            if (entry.path().filename().string().rfind(".knock-", 0) == 0) {
                channels.push_back(entry.path().string());
            }
        }
        return channels;
    }

    static void StopAndExpectOtherRuns(ChildProcess& first, int count) {
        first.WriteLine("stop");
        EXPECT_EQ(first.ReadLine(), "other runs: " + std::to_string(count));
        EXPECT_EQ(first.Wait(), 0);
    }

    std::string folder_;
};

TEST_F(SingletonProcessTest, SecondInstanceGivesWayAndTellsTheFirst) {
    auto first = Start({"Tool"});
    ASSERT_EQ(first->ReadLine(), "running");

    ExpectGivesWay(*Start({"tool"}));  // names compare in lower case
    EXPECT_EQ(first->ReadLine(), "other run");
    ExpectGivesWay(*Start({"TOOL"}));
    EXPECT_EQ(first->ReadLine(), "other run");

    auto unrelated = Start({"another"});
    EXPECT_EQ(unrelated->ReadLine(), "running");
    StopAndExpectOtherRuns(*unrelated, 0);
    StopAndExpectOtherRuns(*first, 2);

    auto next = Start({"tool"});  // the first has gone: nothing is left behind
    EXPECT_EQ(next->ReadLine(), "running");
    StopAndExpectOtherRuns(*next, 0);
}

TEST_F(SingletonProcessTest, InstanceThatStaysStillTellsTheFirst) {
    auto first = Start({"tool"});
    ASSERT_EQ(first->ReadLine(), "running");
    auto second = Start({"tool", "--stay"});
    EXPECT_EQ(second->ReadLine(), "running");
    EXPECT_EQ(first->ReadLine(), "other run");
    StopAndExpectOtherRuns(*second, 0);
    StopAndExpectOtherRuns(*first, 1);
}

TEST_F(SingletonProcessTest, FirstInstanceThatCrashedDoesNotBlockTheNext) {
    auto first = Start({"tool"});
    ASSERT_EQ(first->ReadLine(), "running");
    first->Kill(SIGKILL);
    ASSERT_EQ(first->Wait(), 128 + SIGKILL);
    auto next = Start({"tool"});
    EXPECT_EQ(next->ReadLine(), "running");
    StopAndExpectOtherRuns(*next, 0);
}

TEST_F(SingletonProcessTest, EventThatCannotBeCreatedIsNoOtherInstance) {
    const std::string blocker = folder_ + "/file";
    std::ofstream(blocker) << "not a folder";
    ::setenv("VORN_NAMED_EVENTS_DIR", blocker.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", blocker.c_str(), 1);  // no folder for an ordinary account either
    auto first = Start({"tool"});
    auto second = Start({"tool"});
    EXPECT_EQ(first->ReadLine(), "running");
    EXPECT_EQ(second->ReadLine(), "running");
    StopAndExpectOtherRuns(*first, 0);
    StopAndExpectOtherRuns(*second, 0);
}

// An ordinary user's start gives way to root's instance and, unable to signal it, knocks.
TEST_F(SingletonProcessTest, OrdinaryUsersStartTellsRootsInstance) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as two accounts";
    }
    auto first = Start({"service"});
    ASSERT_EQ(first->ReadLine(), "running");
    ExpectGivesWay(*Start({"service"}, kNobody));
    EXPECT_EQ(first->ReadLine(), "other run");
    ExpectGivesWay(*Start({"service"}));
    EXPECT_EQ(first->ReadLine(), "other run");
    StopAndExpectOtherRuns(*first, 2);

    // A user's instance does not keep root's from starting.
    auto users = Start({"service"}, kNobody);
    ASSERT_EQ(users->ReadLine(), "running");
    auto roots = Start({"service"});
    EXPECT_EQ(roots->ReadLine(), "running");
    StopAndExpectOtherRuns(*roots, 0);
    StopAndExpectOtherRuns(*users, 0);
}

// Two ordinary accounts of one machine: `user_` runs the program, `other_` may try to undo it.
class SingletonAccountsTest : public SingletonProcessTest {
protected:
    void SetUp() override {
        SingletonProcessTest::SetUp();
        std::string whyNot;
        if (::geteuid() == 0) {
            user_ = Vorn::Testing::ThrowawayAccount::Create(whyNot);
            other_ = user_ ? Vorn::Testing::ThrowawayAccount::Create(whyNot) : nullptr;
        }
        if (!other_) {
            GTEST_SKIP() << (whyNot.empty() ? "needs root to act as two accounts" : whyNot);
        }
        // The user's session has a runtime folder of its own, as the session manager makes it.
        const std::string runtime = folder_ + "/runtime";
        ::mkdir(runtime.c_str(), 0700);
        ASSERT_EQ(::chown(runtime.c_str(), user_->Uid(), user_->Gid()), 0);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }

    // As at boot: a program of root makes the events folders.
    static void RunService() {
        auto service = Start({"service"});
        ASSERT_EQ(service->ReadLine(), "running");
        StopAndExpectOtherRuns(*service, 0);
    }

    bool AsOther(const std::function<bool()>& action) const {
        return Vorn::Testing::AsAccount(other_->Uid(), action, other_->Gid());
    }

    std::unique_ptr<Vorn::Testing::ThrowawayAccount> user_;
    std::unique_ptr<Vorn::Testing::ThrowawayAccount> other_;
};

// Has a process of `account` hold an exclusive lock on every ".namespace-lock" it can open or make
// in the events folders, until the process ends; its report is how many it holds.
std::unique_ptr<Vorn::Testing::AccountProcess> HoldLocks(
    const Vorn::Testing::ThrowawayAccount& account, const std::string& events) {
    return std::make_unique<Vorn::Testing::AccountProcess>(account.Uid(), account.Gid(), [&events] {
        char locked = 0;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(
                 events, std::filesystem::directory_options::skip_permission_denied, ignored)) {
            const std::string lock = entry.path().string() + "/.namespace-lock";
            const int fd = entry.is_directory(ignored)
                               ? ::open(lock.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW, 0644)
                               : -1;
            if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                ++locked;  // kept open, and locked, until the process ends
            }
        }
        return locked;
    });
}

// What another account leaves behind (an instance it ended by a signal, folders it made first,
// locks it holds) never undoes an account's single instance: its second start still gives way and
// tells the first.
TEST_F(SingletonAccountsTest, NothingAnotherAccountLeavesUndoesAnAccountsInstance) {
    std::unique_ptr<Vorn::Testing::AccountProcess> locks;
    const auto endedBy = [this](int signal) {
        RunService();
        auto left = Start({"tool"}, other_->Uid());
        ASSERT_EQ(left->ReadLine(), "running");
        left->Kill(signal);
        EXPECT_EQ(left->Wait(), 128 + signal);
    };
    const std::string userUid = std::to_string(user_->Uid());
    struct Case {
        const char* what;
        std::function<void(const std::string& events)> leave;
    } const cases[] = {
        {"another account's instance was killed", [&](const std::string&) { endedBy(SIGKILL); }},
        {"another account's instance was ended as at a logout",
         [&](const std::string&) { endedBy(SIGTERM); }},
        {"another account made the events folders before root",
         [&](const std::string& events) {
             EXPECT_TRUE(AsOther([&events] {
                 for (const char* folder : {"/shared", "/accounts"}) {
                     const std::string made = events + folder;
                     if (::mkdir(made.c_str(), 0) != 0 || ::chmod(made.c_str(), 01777) != 0) {
                         return false;
                     }
                 }
                 return true;
             }));
         }},
        {"another account took this account's name among the accounts' folders",
         [&](const std::string& events) {
             RunService();
             const std::string taken = events + "/accounts/" + userUid;
             EXPECT_TRUE(AsOther([&taken] { return ::mkdir(taken.c_str(), 0755) == 0; }));
         }},
        {"another account holds the events folders' locks",
         [&](const std::string& events) {
             RunService();
             locks = HoldLocks(*other_, events);
             EXPECT_GT(locks->Report(), 0);
         }},
    };
    int number = 0;
    for (const auto& leftBehind : cases) {
        SCOPED_TRACE(leftBehind.what);
        const std::string events = folder_ + "/case" + std::to_string(++number);
        ASSERT_EQ(::mkdir(events.c_str(), 0), 0);
        ASSERT_EQ(::chmod(events.c_str(), 01777), 0);
        ::setenv("VORN_NAMED_EVENTS_DIR", events.c_str(), 1);
        leftBehind.leave(events);

        auto first = Start({"tool"}, user_->Uid());
        ASSERT_EQ(first->ReadLine(), "running");
        ExpectGivesWay(*Start({"tool"}, user_->Uid()));
        EXPECT_EQ(first->ReadLine(), "other run");
        StopAndExpectOtherRuns(*first, 1);
        locks.reset();
    }
}

// One account's instance keeps the program single for every account: another account's start
// gives way and tells it, by knocking, and no other account can take its event away to start
// beside it.
TEST_F(SingletonAccountsTest, AnotherAccountsStartTellsTheFirstButCannotUndoIt) {
    RunService();
    auto first = Start({"tool"}, user_->Uid());
    ASSERT_EQ(first->ReadLine(), "running");
    ExpectGivesWay(*Start({"tool"}, other_->Uid()));
    EXPECT_EQ(first->ReadLine(), "other run");

    std::vector<std::string> events;
    const std::string usersFolder = folder_ + "/accounts/" + std::to_string(user_->Uid());
    for (const auto& entry : std::filesystem::directory_iterator(usersFolder)) {
        if (entry.path().filename().string()[0] != '.') {
            events.push_back(entry.path().string());
        }
    }
    ASSERT_EQ(events.size(), 1u);
    const std::string event = events[0];
    EXPECT_TRUE(AsOther(
        [&event] { return ::unlink(event.c_str()) != 0 && ::open(event.c_str(), O_WRONLY) < 0; }));
    ExpectGivesWay(*Start({"tool"}, other_->Uid()));  // the event is still there, still held
    EXPECT_EQ(first->ReadLine(), "other run");

    ExpectGivesWay(*Start({"tool"}, user_->Uid()));  // the first's own account signals it
    EXPECT_EQ(first->ReadLine(), "other run");
    StopAndExpectOtherRuns(*first, 3);
}

// The first starts of two accounts at one moment leave one instance for both: the other gives
// way and tells it, as any later start does, and neither leaves its knock channel behind. Every
// other round the accounts make their events folders at these starts, as after a boot.
TEST_F(SingletonAccountsTest, TwoAccountsStartingAtOnceLeaveOneInstance) {
    // Starts that were not ordered against each other both ran within the first few rounds.
    constexpr int kRounds = 100;
    const uid_t accounts[] = {user_->Uid(), other_->Uid()};
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round % 2 == 0) {
            const std::string events = folder_ + "/round" + std::to_string(round);
            const std::string accountsFolder = events + "/accounts";
            ASSERT_EQ(::mkdir(events.c_str(), 0755), 0);
            ASSERT_EQ(::mkdir(accountsFolder.c_str(), 0), 0);
            ASSERT_EQ(::chmod(accountsFolder.c_str(), 01777), 0);  // as root makes it
            ::setenv("VORN_NAMED_EVENTS_DIR", events.c_str(), 1);
        }
        int gate[2];
        ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0);
        std::unique_ptr<ChildProcess> starts[2];
        for (int start = 0; start < 2; ++start) {
            starts[start] = std::make_unique<ChildProcess>(
                VORN_SINGLETON_PROGRAM, std::vector<std::string>{"tool", "--gated"},
                accounts[start], gate[0]);
        }
        ::close(gate[0]);
        for (const auto& start : starts) {
            EXPECT_EQ(start->ReadLine(), "waiting");
        }
        ::close(gate[1]);  // both go

        const std::string said[] = {starts[0]->ReadLine(), starts[1]->ReadLine()};
        const int winner = said[0] == "running" ? 0 : 1;
        ASSERT_EQ(said[winner], "running");
        ASSERT_EQ(said[1 - winner], kGiveWay);
        EXPECT_EQ(starts[1 - winner]->Wait(), kOtherInstanceExitCode);
        EXPECT_EQ(starts[winner]->ReadLine(), "other run");
        StopAndExpectOtherRuns(*starts[winner], 1);
        EXPECT_EQ(KnockChannels(), std::vector<std::string>{});
    }
}

}  // namespace
