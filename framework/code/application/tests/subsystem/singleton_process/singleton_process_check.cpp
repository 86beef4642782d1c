#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "child_process.h"
#include "vorn/test_support/as_account.h"
#include "vorn/test_support/throwaway_account.h"

namespace {

constexpr uid_t kNobody = 65534;
constexpr int kOtherInstanceExitCode = 75;
const char* const kGiveWay = "Other Instance Already Run, Now Exit";

// Each test keeps its named events in a folder of its own that every account can use.
class SingletonProcessTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "vorn-si-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        ::chmod(folder_.c_str(), 01777);
        ::setenv("VORN_NAMED_EVENTS_DIR", folder_.c_str(), 1);
    }
    void TearDown() override {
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
    auto first = Start({"tool"});
    auto second = Start({"tool"});
    EXPECT_EQ(first->ReadLine(), "running");
    EXPECT_EQ(second->ReadLine(), "running");
    StopAndExpectOtherRuns(*first, 0);
    StopAndExpectOtherRuns(*second, 0);
}

TEST_F(SingletonProcessTest, OrdinaryUserCannotSignalRootsInstance) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as two accounts";
    }
    auto first = Start({"service"});
    ASSERT_EQ(first->ReadLine(), "running");
    ExpectGivesWay(*Start({"service"}, kNobody));  // sees it, may not signal it
    ExpectGivesWay(*Start({"service"}));
    EXPECT_EQ(first->ReadLine(), "other run");
    StopAndExpectOtherRuns(*first, 1);

    // A user's instance does not keep root's from starting.
    auto users = Start({"service"}, kNobody);
    ASSERT_EQ(users->ReadLine(), "running");
    auto roots = Start({"service"});
    EXPECT_EQ(roots->ReadLine(), "running");
    StopAndExpectOtherRuns(*roots, 0);
    StopAndExpectOtherRuns(*users, 0);
}

// One account's instance keeps the program single for every account, and no other account can
// take its event away to start beside it.
TEST_F(SingletonProcessTest, AnotherAccountCannotUndoAnAccountsInstance) {
    std::string whyNot;
    const auto account =
        ::geteuid() == 0 ? Vorn::Testing::ThrowawayAccount::Create(whyNot) : nullptr;
    if (!account) {
        GTEST_SKIP() << (whyNot.empty() ? "needs root to act as two accounts" : whyNot);
    }
    auto service = Start({"service"});  // as at boot: root makes the shared folder
    ASSERT_EQ(service->ReadLine(), "running");
    auto first = Start({"tool"}, kNobody);
    ASSERT_EQ(first->ReadLine(), "running");
    ExpectGivesWay(*Start({"tool"}, account->Uid()));  // finds it, may not signal it

    std::vector<std::string> events;
    for (const auto& entry : std::filesystem::directory_iterator(folder_ + "/shared")) {
        if (entry.path().filename().string()[0] != '.') {
            events.push_back(entry.path().string());
        }
    }
    ASSERT_EQ(events.size(), 1u);
    const std::string event = events[0];
    EXPECT_TRUE(Vorn::Testing::AsAccount(account->Uid(), [&event] {
        return ::unlink(event.c_str()) != 0 && ::open(event.c_str(), O_WRONLY) < 0;
    }));
    ExpectGivesWay(*Start({"tool"}, account->Uid()));  // the event is still there, still held

    ExpectGivesWay(*Start({"tool"}, kNobody));  // the first's own account still tells it
    EXPECT_EQ(first->ReadLine(), "other run");
    StopAndExpectOtherRuns(*first, 1);
    StopAndExpectOtherRuns(*service, 0);
}

}  // namespace
