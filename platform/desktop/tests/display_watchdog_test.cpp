// The watchdog that ends the X library's waits at their deadlines.
#include "display_watchdog.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "vorn/test_support/eventually.h"

namespace {

using namespace std::chrono_literals;
using Vorn::Desktop::DisplayWatchdog;

bool WatchdogThreadRuns() {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name == "XWatchdog") {
            return true;
        }
    }
    return false;
}

enum Outcome {
    kKept = 0,
    kStartDidNotFail = 1,
    kLaterNotKept = 2,
    kFailedOneExpired = 3,
    kNoAccount = 4,
};

// In a child of an account that may start no more threads for now: the arming that needs the
// watchdog's thread fails, and once threads may start again, a later deadline is kept and the
// failed one never expires (its expiry would act on whatever it named, long after).
int ArmWhileNoThreadCanStart() {
    constexpr uid_t kNobody = 65534;
    if (setresgid(kNobody, kNobody, kNobody) != 0 || setresuid(kNobody, kNobody, kNobody) != 0) {
        return kNoAccount;
    }
    rlimit any{};
    if (getrlimit(RLIMIT_NPROC, &any) != 0) {
        return kNoAccount;
    }
    const rlimit none{0, any.rlim_max};
    DisplayWatchdog& watchdog = DisplayWatchdog::Instance();
    std::atomic<bool> failedOneExpired{false};
    std::atomic<bool> laterExpired{false};
    bool threw = false;
    setrlimit(RLIMIT_NPROC, &none);
    try {
        watchdog.Arm(DisplayWatchdog::Clock::now(), [&] { failedOneExpired = true; });
    } catch (const std::system_error&) {
        threw = true;
    }
    setrlimit(RLIMIT_NPROC, &any);
    if (!threw) {
        return kStartDidNotFail;
    }
    const auto later =
        watchdog.Arm(DisplayWatchdog::Clock::now() + 50ms, [&] { laterExpired = true; });
    const auto limit = std::chrono::steady_clock::now() + 5s;
    while (!laterExpired && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(10ms);
    }
    watchdog.Disarm(later);
    // The child ends with _exit, as a forked child of a threaded program must: its thread is
    // joined here, once it has ended with nothing armed.
    Vorn::Testing::Eventually([] { return !WatchdogThreadRuns(); });
    watchdog.JoinEndedThread();
    if (!laterExpired) {
        return kLaterNotKept;
    }
    return failedOneExpired ? kFailedOneExpired : kKept;
}

TEST(DisplayWatchdog, AThreadThatCannotStartLeavesNothingArmedAndLaterDeadlinesAreKept) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to run the child as an account whose threads are limited";
    }
    // The child's copy must find the watchdog idle, as a process without its thread.
    ASSERT_TRUE(Vorn::Testing::Eventually([] { return !WatchdogThreadRuns(); }));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        _exit(ArmWhileNoThreadCanStart());
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kKept);
}

}  // namespace
