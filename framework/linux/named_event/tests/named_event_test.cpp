#include "vorn/named_event/named_event.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

namespace {

using Vorn::Platform::NamedEvent;
using Reset = NamedEvent::ResetMode;
using Result = NamedEvent::WaitResult;
using namespace std::chrono_literals;

constexpr uid_t kNobody = 65534;
constexpr off_t kFirstHolderSlot = 1 << 20;
constexpr auto kSafetyNet = std::chrono::milliseconds(30000);

// Every test gets its own event folders, reachable by other accounts.
class NamedEventTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "vorn-ev-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        ::chmod(folder_.c_str(), 01777);  // like /dev/shm
        ::setenv("VORN_NAMED_EVENTS_DIR", folder_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("VORN_NAMED_EVENTS_DIR");
        std::filesystem::remove_all(folder_);
    }

    static std::unique_ptr<NamedEvent> MustCreate(const std::string& name, Reset mode,
                                                  bool signalled, bool expectExisting) {
        auto result = NamedEvent::Create(name, mode, signalled);
        EXPECT_FALSE(result.error) << result.error.message();
        EXPECT_EQ(result.alreadyExisted, expectExisting) << name;
        return std::move(result.event);
    }

    // Runs body in a child process; its result is the child's exit status, or 128 + the signal.
    static int RunChild(const std::function<int()>& body) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::_exit(body());
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    static bool BecomeNobody() { return ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0; }

    std::string folder_;
};

TEST(NamedEventFileNameTest, NamesMapToSafeFileNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"Global\\mytool", "Global%5Cmytool"},
        {"Global\\/opt/x/tool_vorn_single", "Global%5C%2Fopt%2Fx%2Ftool_vorn_single"},
        {".hidden", "%2Ehidden"},
        {"a.b-c_d", "a.b-c_d"},
        {"Global\\\xE5\xB7\xA5", "Global%5C%E5%B7%A5"},
    };
    for (const auto& [name, fileName] : cases) {
        EXPECT_EQ(NamedEvent::FileNameFor(name), fileName);
    }
    const std::string longA(300, 'a');
    const std::string longB = longA + "b";
    EXPECT_LE(NamedEvent::FileNameFor(longA).size(), 160u);
    EXPECT_NE(NamedEvent::FileNameFor(longA), NamedEvent::FileNameFor(longB));
    EXPECT_FALSE(NamedEvent::FileNameFor("").empty());
}

TEST_F(NamedEventTest, AutomaticEventReleasesOneWaitPerSignal) {
    auto first = MustCreate("Global\\auto", Reset::Automatic, true, false);
    auto second = MustCreate("Global\\auto", Reset::Manual, false, true);  // mode and state kept
    EXPECT_EQ(second->Wait(0ms), Result::Signalled);
    EXPECT_EQ(first->Wait(0ms), Result::TimedOut);
    ASSERT_TRUE(second->Set());
    ASSERT_TRUE(second->Set());  // signals do not add up
    EXPECT_EQ(first->Wait(0ms), Result::Signalled);
    EXPECT_EQ(first->Wait(0ms), Result::TimedOut);
}

TEST_F(NamedEventTest, ManualEventStaysSignalledUntilReset) {
    auto first = MustCreate("Global\\manual", Reset::Manual, false, false);
    auto second = MustCreate("Global\\manual", Reset::Automatic, false, true);
    ASSERT_TRUE(first->Set());
    EXPECT_EQ(second->Wait(0ms), Result::Signalled);
    EXPECT_EQ(second->Wait(0ms), Result::Signalled);
    ASSERT_TRUE(first->Reset());
    EXPECT_EQ(second->Wait(0ms), Result::TimedOut);
}

TEST_F(NamedEventTest, EventEndsWithItsLastHolder) {
    auto first = MustCreate("Global\\last", Reset::Automatic, false, false);
    auto second = MustCreate("Global\\last", Reset::Automatic, false, true);
    first.reset();
    MustCreate("Global\\last", Reset::Automatic, false, true);
    second.reset();
    MustCreate("Global\\last", Reset::Automatic, false, false);
}

TEST_F(NamedEventTest, InterruptEndsAWaitOnAnotherThread) {
    auto event = MustCreate("Global\\interrupt", Reset::Automatic, false, false);
    Result result = Result::Failed;
    std::thread waiter([&] { result = event->Wait(kSafetyNet); });
    event->Interrupt();
    waiter.join();
    EXPECT_EQ(result, Result::Interrupted);
    EXPECT_EQ(event->Wait(), Result::Interrupted);  // it stays in force
}

TEST_F(NamedEventTest, AnotherProcessWakesTheHolder) {
    auto event = MustCreate("Global\\wake", Reset::Automatic, false, false);
    const int status = RunChild([] {
        auto result = NamedEvent::Create("Global\\wake", Reset::Automatic, false);
        return result.event && result.alreadyExisted && result.event->Set() ? 0 : 1;
    });
    ASSERT_EQ(status, 0);
    EXPECT_EQ(event->Wait(kSafetyNet), Result::Signalled);
}

// Killed from outside with threads running, as a program is: the next start, right after the
// reap, finds no holder. (With five threads or more the kernel tears the mappings of such a process
// down only after its parent has reaped it.)
TEST_F(NamedEventTest, HolderThatDiedLeavesNothingBehind) {
    for (const int threads : {0, 8}) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t holder = ::fork();
        if (holder == 0) {
            auto result = NamedEvent::Create("Global\\crash", Reset::Automatic, false);
            for (int started = 0; started < threads; ++started) {
                std::thread([] { ::pause(); }).detach();
            }
            const char held = result.event && !result.alreadyExisted ? 'y' : 'n';
            ::write(ready[1], &held, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char held = 'n';
        ::read(ready[0], &held, 1);
        ::close(ready[0]);
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        ASSERT_EQ(held, 'y');
        MustCreate("Global\\crash", Reset::Automatic, false, false);
    }
}

class NamedEventRightsTest : public NamedEventTest {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root to act as two accounts";
        }
        NamedEventTest::SetUp();
    }
};

TEST_F(NamedEventRightsTest, OrdinaryUserSeesButCannotSignalRootsEvent) {
    auto rootEvent = MustCreate("Global\\service", Reset::Automatic, false, false);
    const int status = RunChild([] {
        if (!BecomeNobody()) {
            return 10;
        }
        auto result = NamedEvent::Create("Global\\service", Reset::Automatic, false);
        if (!result.event || !result.alreadyExisted) {
            return 11;
        }
        return !result.event->CanSignal() && !result.event->Set() && !result.event->Reset() ? 0
                                                                                            : 12;
    });
    ASSERT_EQ(status, 0);
    EXPECT_EQ(rootEvent->Wait(0ms), Result::TimedOut);
}

TEST_F(NamedEventRightsTest, OrdinaryUserCannotBlockRootsStart) {
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    // The user holds an event of the same name, and read-locks root's old event file throughout.
    auto rootEvent = MustCreate("Global\\service", Reset::Automatic, false, false);
    const std::string rootFile =
        folder_ + "/privileged/" + NamedEvent::FileNameFor("Global\\service");
    const pid_t user = ::fork();
    if (user == 0) {
        // A forked child shares the parent's open files and their locks: drop them, so that only
        // what this account does itself counts.
        for (int fd = 3; fd < 1024; ++fd) {
            if (fd != ready[1] && fd != release[0]) {
                ::close(fd);
            }
        }
        if (!BecomeNobody()) {
            ::_exit(10);
        }
        // Every byte that root's holder does not hold itself (its mark is the first slot).
        const int fd = ::open(rootFile.c_str(), O_RDONLY);
        struct flock before {};
        before.l_type = F_RDLCK;
        before.l_len = kFirstHolderSlot;
        struct flock after {};
        after.l_type = F_RDLCK;
        after.l_start = kFirstHolderSlot + 1;
        if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &before) != 0 ||
            ::fcntl(fd, F_OFD_SETLK, &after) != 0) {
            ::_exit(11);
        }
        rootEvent.release();  // the parent's handle: not ours to close
        auto own = NamedEvent::Create("Global\\user-only", Reset::Automatic, false);
        char byte = 1;
        ::write(ready[1], &byte, 1);
        ::read(release[0], &byte, 1);
        ::_exit(own.event ? 0 : 12);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char byte = 0;
    if (::read(ready[0], &byte, 1) != 1) {
        int status = 0;
        ::waitpid(user, &status, 0);
        FAIL() << "the user process ended early with status " << WEXITSTATUS(status);
    }

    // Root's second handle still finds the first; once the first is gone, root starts afresh.
    MustCreate("Global\\service", Reset::Automatic, false, true);
    rootEvent.reset();
    MustCreate("Global\\service", Reset::Automatic, false, false);
    MustCreate("Global\\user-only", Reset::Automatic, false, false);

    ::write(release[1], &byte, 1);
    int status = 0;
    ::waitpid(user, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
