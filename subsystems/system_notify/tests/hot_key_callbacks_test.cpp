// The thread that runs the hot keys' callbacks.
#include "hot_key_callbacks.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

namespace {

using namespace std::chrono_literals;

enum Outcome {
    kRanTheLaterOneAlone = 0,
    kPostDidNotFail = 1,
    kLaterNotRun = 2,
    kRanTheFailedOne = 3,
    kNoAccount = 4,
};

// In a child of an account that may start no more threads for now: the press whose callback
// needed the thread is refused, and runs neither then nor with a later press (for whichever user
// then has the desktop); the later press's callback runs once threads may start again.
int PostWhileNoThreadCanStart() {
    constexpr uid_t kNobody = 65534;
    rlimit any{};
    if (setresgid(kNobody, kNobody, kNobody) != 0 || setresuid(kNobody, kNobody, kNobody) != 0 ||
        getrlimit(RLIMIT_NPROC, &any) != 0) {
        return kNoAccount;
    }
    const rlimit none{0, any.rlim_max};
    std::atomic<bool> failedOneRan{false};
    std::atomic<bool> laterRan{false};
    Vorn::HotKeyCallbacks callbacks;
    bool threw = false;
    setrlimit(RLIMIT_NPROC, &none);
    try {
        callbacks.Post([&] { failedOneRan = true; });
    } catch (const std::system_error&) {
        threw = true;
    }
    setrlimit(RLIMIT_NPROC, &any);
    if (!threw) {
        return kPostDidNotFail;
    }
    callbacks.Post([&] { laterRan = true; });
    const auto limit = std::chrono::steady_clock::now() + 5s;
    while (!laterRan && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(10ms);
    }
    callbacks.Stop();
    if (!laterRan) {
        return kLaterNotRun;
    }
    return failedOneRan ? kRanTheFailedOne : kRanTheLaterOneAlone;
}

TEST(HotKeyCallbacks, APressWhoseThreadCouldNotStartNeverRunsLater) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to run the child as an account whose threads are limited";
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        _exit(PostWhileNoThreadCanStart());
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kRanTheLaterOneAlone);
}

}  // namespace
