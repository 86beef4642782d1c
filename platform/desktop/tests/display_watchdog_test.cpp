// The watchdog that ends the X library's waits at their deadlines.
#include "display_watchdog.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "vorn/test_support/eventually.h"

namespace {

using namespace std::chrono_literals;
using Vorn::Desktop::DisplayWatchdog;

// The ids of the process's threads named XWatchdog.
std::set<pid_t> WatchdogThreads() {
    std::set<pid_t> found;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name == "XWatchdog") {
            found.insert(static_cast<pid_t>(std::stol(task.path().filename().string())));
        }
    }
    return found;
}

// The state letter of a thread of the process (R running, S sleeping, ...).
char ThreadState(pid_t thread) {
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t end = line.rfind(')');
    return end == std::string::npos || end + 2 >= line.size() ? '?' : line[end + 2];
}

// Arms a deadline that has come, and waits for its expiry: the id of the thread it ran on.
pid_t ThreadOfAnExpiry(DisplayWatchdog& watchdog) {
    std::atomic<pid_t> ranOn{0};
    const auto id = watchdog.Arm(DisplayWatchdog::Clock::now(),
                                 [&ranOn] { ranOn = static_cast<pid_t>(syscall(SYS_gettid)); });
    Vorn::Testing::Eventually([&ranOn] { return ranOn != 0; });
    watchdog.Disarm(id);  // returns once the expiry has ended
    return ranOn;
}

// Each round as a connection's: a bound armed and disarmed before its deadline, then one that
// expires. The watchdog's thread waits for the bound's deadline when it is disarmed; it must not
// read the deadline's entry after that, and it must stay for the next round.
TEST(DisplayWatchdog, ManyBoundedRoundsAreServedByOneThreadThatOutlivesTheirDeadlines) {
    DisplayWatchdog& watchdog = DisplayWatchdog::Instance();
    std::set<pid_t> servedBy;
    for (int round = 0; round < 10; ++round) {
        const auto bound = watchdog.Arm(DisplayWatchdog::Clock::now() + 1h, [] {});
        ASSERT_TRUE(Vorn::Testing::Eventually([] {
            const auto threads = WatchdogThreads();
            return threads.size() == 1 && ThreadState(*threads.begin()) == 'S';
        })) << "round "
            << round << ": the watchdog's thread does not wait for the deadline";
        watchdog.Disarm(bound);
        servedBy.insert(ThreadOfAnExpiry(watchdog));
    }
    EXPECT_EQ(servedBy.size(), 1u) << "rounds served by as many threads";
    EXPECT_EQ(WatchdogThreads(), servedBy);
}

// An opening's bound shuts down the sockets to its server that appeared since the opening began,
// not those another opening made before, nor a connection's own.
TEST(DisplayWatchdog, AnOpeningsBoundShutsDownOnlyTheSocketsOfThatOpening) {
    const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = "vorn-watchdog-test-" + std::to_string(getpid());
    std::copy(name.begin(), name.end(), address.sun_path + 1);  // abstract: nothing to remove
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(server, 8), 0);
    const auto connectOne = [&] {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
        return fd;
    };
    DisplayWatchdog& watchdog = DisplayWatchdog::Instance();
    const int anotherOpenings = connectOne();
    const std::string peer = Vorn::Desktop::PeerOf(anotherOpenings);
    const auto before = watchdog.SocketsTo(peer);
    const int owned = connectOne();
    watchdog.Own(owned);
    const int thisOpenings = connectOne();
    watchdog.ShutStraySockets(peer, before);
    const auto isShut = [](int fd) {
        char byte;
        return recv(fd, &byte, 1, MSG_DONTWAIT) == 0;  // the end of the stream, nothing sent
    };
    EXPECT_FALSE(isShut(anotherOpenings)) << "another opening's socket";
    EXPECT_FALSE(isShut(owned)) << "a connection's own socket";
    EXPECT_TRUE(isShut(thisOpenings)) << "the opening's socket";
    watchdog.Disown(owned);
    for (const int fd : {anotherOpenings, owned, thisOpenings, server}) {
        close(fd);
    }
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
    if (!laterExpired) {
        return kLaterNotKept;
    }
    return failedOneExpired ? kFailedOneExpired : kKept;
}

TEST(DisplayWatchdog, AThreadThatCannotStartLeavesNothingArmedAndLaterDeadlinesAreKept) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to run the child as an account whose threads are limited";
    }
    // The child's copy must start a thread of its own, whether the parent's runs or not.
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

// In a child forked while the parent's watchdog thread waits with a deadline armed: the child's
// deadline expires on a thread of the child's own, the parent's deadline is not the child's to
// expire, and the child's whole exit (its exit handlers join the watchdog's thread) ends.
int ExpireInForkedChild(DisplayWatchdog::Clock::time_point parentsDeadline,
                        std::atomic<bool>& parentsExpired) {
    DisplayWatchdog& watchdog = DisplayWatchdog::Instance();
    std::atomic<bool> expired{false};
    // Later than the parent's: deadlines expire in their order, the parent's first were it kept.
    const auto id = watchdog.Arm(parentsDeadline + 1ms, [&expired] { expired = true; });
    Vorn::Testing::Eventually([&expired] { return expired.load(); });
    watchdog.Disarm(id);
    return !expired ? 1 : parentsExpired ? 2 : 0;
}

TEST(DisplayWatchdog, AForkedChildGetsAWatchdogOfItsOwnAndEndsWhole) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer ends a child that starts a thread after a threaded fork";
#endif
    DisplayWatchdog& watchdog = DisplayWatchdog::Instance();
    std::atomic<bool> parentsExpired{false};
    const auto parentsDeadline = DisplayWatchdog::Clock::now() + 300ms;
    const auto parents =
        watchdog.Arm(parentsDeadline, [&parentsExpired] { parentsExpired = true; });
    ASSERT_TRUE(Vorn::Testing::Eventually([] { return WatchdogThreads().size() == 1; }));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int outcome = ExpireInForkedChild(parentsDeadline, parentsExpired);
#if defined(__SANITIZE_ADDRESS__)
        // LeakSanitizer checks a forked child's whole exit too, and takes what the parent's
        // threads keep in their own storage (which the child has no thread of) for leaks.
        _exit(outcome);
#else
        std::exit(outcome);
#endif
    }
    int status = 0;
    const bool ended = Vorn::Testing::Eventually(
        [&] { return waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(20));
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    watchdog.Disarm(parents);
    ASSERT_TRUE(ended) << "the child's exit hangs";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the child's deadline did not expire; 2: the "
                                         "parent's deadline expired in the child";
}

}  // namespace
