// The thread that runs the hot keys' callbacks.
#include "hot_key_callbacks.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "vorn/test_support/eventually.h"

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

// While a callback holds the thread, at most the bound wait behind it; more are refused, not
// queued, and the thread takes presses again once those have run.
TEST(HotKeyCallbacks, AtMostTheBoundWaitAndMoreAreRefused) {
    Vorn::HotKeyCallbacks callbacks(2);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> began{false};
    std::mutex mutex;
    std::vector<int> ran;
    const auto record = [&](int index) {
        return [&, index] {
            std::lock_guard<std::mutex> lock(mutex);
            ran.push_back(index);
        };
    };
    ASSERT_TRUE(callbacks.Post([&, released] {
        began = true;
        released.wait_for(std::chrono::seconds(20));  // bounded, should the test fail first
    }));
    ASSERT_TRUE(Vorn::Testing::Eventually([&] { return began.load(); }));
    EXPECT_TRUE(callbacks.Post(record(1)));
    EXPECT_TRUE(callbacks.Post(record(2)));
    EXPECT_FALSE(callbacks.Post(record(3)));
    release.set_value();
    ASSERT_TRUE(Vorn::Testing::Eventually([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return ran.size() == 2;
    }));
    EXPECT_TRUE(callbacks.Post(record(4)));
    ASSERT_TRUE(Vorn::Testing::Eventually([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return ran.size() == 3;
    }));
    callbacks.Stop();
    EXPECT_FALSE(callbacks.Post(record(5))) << "after the stop";
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(ran, std::vector<int>({1, 2, 4}));
}

}  // namespace
