#include "vorn/named_event/named_event.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "vorn/named_event/knock_listener.h"
#include "vorn/test_support/account_process.h"
#include "vorn/test_support/as_account.h"
#include "vorn/test_support/scoped_variable.h"
#include "vorn/test_support/throwaway_account.h"

namespace {

using Vorn::Platform::KnockListener;
using Vorn::Platform::NamedEvent;
using Reset = NamedEvent::ResetMode;
using Result = NamedEvent::WaitResult;
using namespace std::chrono_literals;

constexpr uid_t kNobody = 65534;
constexpr off_t kFirstHolderSlot = 1 << 20;
constexpr auto kSafetyNet = std::chrono::milliseconds(30000);

// Every test gets its own event folders, reachable by other accounts (and open to them, so that a
// test can have an account make a folder where only root should), and a runtime folder of the
// test's own account, where its events go when no program of root made the accounts folder.
class NamedEventTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "vorn-ev-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        ::chmod(folder_.c_str(), 01777);
        ::setenv("VORN_NAMED_EVENTS_DIR", folder_.c_str(), 1);
        const std::string runtime = folder_ + "/runtime";
        ::mkdir(runtime.c_str(), 0700);
        runtime_ = std::make_unique<Vorn::Testing::ScopedVariable>("XDG_RUNTIME_DIR", runtime);
    }
    void TearDown() override {
        runtime_.reset();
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

    // The knock channels in the test's event folders, by inode.
    std::vector<ino_t> KnockChannels() const {
        std::vector<ino_t> channels;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_)) {
            if (entry.path().filename().string().rfind(".knock-", 0) == 0) {
                channels.push_back(StatOf(entry.path().string()).st_ino);
            }
        }
        return channels;
    }

    static struct stat StatOf(const std::string& path) {
        struct stat info {};
        ::lstat(path.c_str(), &info);
        return info;
    }

    std::string folder_;
    std::unique_ptr<Vorn::Testing::ScopedVariable> runtime_;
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

// The knock channel goes with the holder that made it, which alone reads it.
TEST_F(NamedEventTest, EventEndsWithItsLastHolder) {
    auto first = MustCreate("Global\\last", Reset::Automatic, false, false);
    auto knocks = first->ListenForKnocks();
    ASSERT_NE(knocks, nullptr);
    auto second = MustCreate("Global\\last", Reset::Automatic, false, true);
    knocks.reset();
    first.reset();
    EXPECT_TRUE(KnockChannels().empty());
    MustCreate("Global\\last", Reset::Automatic, false, true);
    second.reset();
    MustCreate("Global\\last", Reset::Automatic, false, false);
    EXPECT_TRUE(KnockChannels().empty());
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
// reap, finds no holder, and replaces the knock channel left behind. (With five threads or more the
// kernel tears the mappings of such a process down only after its parent has reaped it.)
TEST_F(NamedEventTest, HolderThatDiedLeavesNothingBehind) {
    for (const int threads : {0, 8}) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t holder = ::fork();
        if (holder == 0) {
            auto result = NamedEvent::Create("Global\\crash", Reset::Automatic, false);
            auto knocks = result.event ? result.event->ListenForKnocks() : nullptr;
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
        const std::vector<ino_t> left = KnockChannels();
        ASSERT_EQ(left.size(), 1u);
        auto next = MustCreate("Global\\crash", Reset::Automatic, false, false);
        const std::vector<ino_t> now = KnockChannels();
        EXPECT_LE(now.size(), 1u);
        EXPECT_EQ(std::count(now.begin(), now.end(), left[0]), 0);
        next.reset();
        EXPECT_TRUE(KnockChannels().empty());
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
        return !result.event->Set() && !result.event->Reset() ? 0 : 12;
    });
    ASSERT_EQ(status, 0);
    EXPECT_EQ(rootEvent->Wait(0ms), Result::TimedOut);
}

// Waits for a knock; a listener that hears none is interrupted after the safety net.
bool HeardKnock(KnockListener& knocks) {
    auto waiting = std::async(std::launch::async, [&knocks] { return knocks.Wait(); });
    if (waiting.wait_for(kSafetyNet) != std::future_status::ready) {
        knocks.Interrupt();
    }
    return waiting.get();
}

// Another account tells the holder through the knock channel, which it can write to but neither
// read from (and so swallow the knocks of others) nor use to change the event. A knock that comes
// after the event was made but before its holder listens waits for the holder.
TEST_F(NamedEventRightsTest, OrdinaryUserKnocksOnRootsEventWithoutWritingIt) {
    const std::string channel =
        folder_ + "/privileged/.knock-" + NamedEvent::FileNameFor("Global\\service");
    for (const bool listenFirst : {true, false}) {
        SCOPED_TRACE(listenFirst ? "knocked while listened for" : "knocked before listened for");
        auto rootEvent = MustCreate("Global\\service", Reset::Automatic, false, false);
        std::unique_ptr<KnockListener> knocks;
        if (listenFirst) {
            knocks = rootEvent->ListenForKnocks();
        }
        const int status = RunChild([&channel] {
            if (!BecomeNobody()) {
                return 10;
            }
            if (::open(channel.c_str(), O_RDONLY | O_NONBLOCK) >= 0 || errno != EACCES) {
                return 11;
            }
            auto result = NamedEvent::Create("Global\\service", Reset::Automatic, false);
            return result.event && !result.event->Set() && result.event->Knock() ? 0 : 12;
        });
        ASSERT_EQ(status, 0);
        if (!listenFirst) {
            knocks = rootEvent->ListenForKnocks();
        }
        ASSERT_NE(knocks, nullptr);
        EXPECT_TRUE(HeardKnock(*knocks));
        EXPECT_EQ(rootEvent->Wait(0ms), Result::TimedOut);
        knocks->Interrupt();
        EXPECT_FALSE(knocks->Wait());
    }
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

// Two ordinary accounts beside each other, as two users of one machine.
class NamedEventAccountsTest : public NamedEventRightsTest {
protected:
    void SetUp() override {
        NamedEventRightsTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        std::string whyNot;
        first_ = Vorn::Testing::ThrowawayAccount::Create(whyNot);
        second_ = first_ ? Vorn::Testing::ThrowawayAccount::Create(whyNot) : nullptr;
        if (!second_) {
            GTEST_SKIP() << whyNot;
        }
    }

    std::string AccountsFolder() const { return folder_ + "/accounts"; }
    std::string EventOf(const Vorn::Testing::ThrowawayAccount& account,
                        const std::string& name) const {
        return AccountsFolder() + "/" + std::to_string(account.Uid()) + "/" +
               NamedEvent::FileNameFor(name);
    }
    // A runtime folder of the account's alone, as the session manager makes it.
    std::string MakeRuntimeFolder(const Vorn::Testing::ThrowawayAccount& account) const {
        const std::string runtime = folder_ + "/runtime-" + std::to_string(account.Uid());
        ::mkdir(runtime.c_str(), 0700);
        EXPECT_EQ(::chown(runtime.c_str(), account.Uid(), account.Gid()), 0);
        return runtime;
    }

    static bool AsAccount(const Vorn::Testing::ThrowawayAccount& account,
                          const std::function<bool()>& action) {
        return Vorn::Testing::AsAccount(account.Uid(), action, account.Gid());
    }

    std::unique_ptr<Vorn::Testing::ThrowawayAccount> first_;
    std::unique_ptr<Vorn::Testing::ThrowawayAccount> second_;
};

// A process of an account that holds an event until the object goes or it is ended.
class HeldEvent {
public:
    HeldEvent(const Vorn::Testing::ThrowawayAccount& account, const std::string& name)
        : process_(account.Uid(), account.Gid(), [&name] {
              auto result = NamedEvent::Create(name, Reset::Automatic, false);
              result.event.release();  // held until the process ends
              return result.error || result.alreadyExisted ? 'n' : 'y';
          }) {}

    bool Held() const { return process_.Report() == 'y'; }
    // Ends the holder with `signal`, or with 0 lets it end without closing the event.
    void End(int signal) { process_.End(signal); }

private:
    Vorn::Testing::AccountProcess process_;
};

TEST_F(NamedEventAccountsTest, AnotherAccountCannotRemoveReplaceWriteOrLockAnEvent) {
    MustCreate("Global\\service", Reset::Automatic, false, false);  // root makes the folders
    HeldEvent assistant(*first_, "Global\\assistant");
    ASSERT_TRUE(assistant.Held());
    const std::string event = EventOf(*first_, "Global\\assistant");
    const std::string lock =
        AccountsFolder() + "/" + std::to_string(first_->Uid()) + "/.namespace-lock";
    const struct stat before = StatOf(event);
    EXPECT_EQ(before.st_mode & 07777, 0644u);

    const std::string elsewhere = AccountsFolder() + "/elsewhere";
    struct Attack {
        const char* what;
        std::function<bool()> refused;
    } const attacks[] = {
        {"remove", [&] { return ::unlink(event.c_str()) != 0; }},
        {"rename away", [&] { return ::rename(event.c_str(), elsewhere.c_str()) != 0; }},
        {"replace",
         [&] {
             const int own = ::open(elsewhere.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
             ::close(own);
             const bool refused = own >= 0 && ::rename(elsewhere.c_str(), event.c_str()) != 0;
             ::unlink(elsewhere.c_str());
             return refused;
         }},
        {"write", [&] { return ::open(event.c_str(), O_WRONLY) < 0 && errno == EACCES; }},
        {"open the account's lock", [&] { return ::open(lock.c_str(), O_RDONLY) < 0; }},
        {"signal",
         [&] {
             auto other = NamedEvent::Create("Global\\assistant", Reset::Automatic, false);
             return other.event && !other.event->Set() && !other.event->Reset();
         }},
    };
    for (const auto& attack : attacks) {
        EXPECT_TRUE(AsAccount(*second_, attack.refused)) << attack.what;
    }
    const struct stat after = StatOf(event);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// However the holders of one account's event ended, another account makes the event afresh; then
// the first account finds that one (a program kept to a single instance stays single across
// accounts) and only the new holder's own account signals it.
TEST_F(NamedEventAccountsTest, EventWhoseHoldersEndedIsAnyAccountsToMake) {
    const std::pair<const char*, int> ends[] = {
        {"killed", SIGKILL},
        {"terminated, as at a logout", SIGTERM},
        {"ended without closing it", 0},
    };
    MustCreate("Global\\service", Reset::Automatic, false, false);  // root makes the folders
    for (const auto& [what, signal] : ends) {
        SCOPED_TRACE(what);
        HeldEvent left(*first_, "Global\\assistant");
        ASSERT_TRUE(left.Held());
        left.End(signal);

        HeldEvent assistant(*second_, "Global\\assistant");
        ASSERT_TRUE(assistant.Held());
        EXPECT_TRUE(AsAccount(*first_, [] {
            auto later = NamedEvent::Create("Global\\assistant", Reset::Automatic, false);
            return later.event && later.alreadyExisted && !later.event->Set();
        }));
        EXPECT_TRUE(AsAccount(*second_, [] {
            auto later = NamedEvent::Create("Global\\assistant", Reset::Automatic, false);
            return later.event && later.alreadyExisted && later.event->Set();
        }));
    }
}

// The accounts folder as an account finds it: its folder there is used only when root made the
// accounts folder and nobody else took the account's name in it; otherwise the account keeps its
// events in its runtime folder, and without one it is refused with the reason named.
TEST_F(NamedEventAccountsTest, AccountsFolderIsUsedOnlyWhenNoOtherAccountCanUndoIt) {
    const uid_t other = first_->Uid();
    const uid_t caller = second_->Uid();
    const std::string linkTarget = folder_ + "/elsewhere";
    enum class Place { Accounts, Runtime, Refused };
    struct Case {
        const char* what;
        uid_t owner;
        mode_t mode;
        bool throughLink;  // the accounts folder's name is a link to the folder
        bool nameTaken;    // another account made the caller's folder in it
        bool runtime;      // the caller has a runtime folder of its own
        Place place;
    } const cases[] = {
        {"made by root", 0, 01777, false, false, true, Place::Accounts},
        {"another account's", other, 01777, false, false, true, Place::Runtime},
        {"root's, open to all without the sticky bit", 0, 0777, false, false, true, Place::Runtime},
        {"a link to a folder of root", 0, 01777, true, false, true, Place::Runtime},
        {"the caller's own", caller, 01777, false, false, true, Place::Runtime},
        {"root's, the caller's name taken", 0, 01777, false, true, true, Place::Runtime},
        {"another account's, no runtime folder", other, 01777, false, false, false, Place::Refused},
    };
    const std::string runtime = MakeRuntimeFolder(*second_);
    for (const auto& folderCase : cases) {
        SCOPED_TRACE(folderCase.what);
        std::filesystem::remove_all(AccountsFolder());
        std::filesystem::remove_all(linkTarget);
        std::filesystem::remove_all(runtime + "/vorn-events");
        const std::string made = folderCase.throughLink ? linkTarget : AccountsFolder();
        ASSERT_EQ(::mkdir(made.c_str(), 0), 0);
        ASSERT_EQ(::chown(made.c_str(), folderCase.owner, 0), 0);
        ASSERT_EQ(::chmod(made.c_str(), folderCase.mode), 0);
        if (folderCase.throughLink) {
            ASSERT_EQ(::symlink(linkTarget.c_str(), AccountsFolder().c_str()), 0);
        }
        const std::string own = AccountsFolder() + "/" + std::to_string(caller);
        if (folderCase.nameTaken) {
            ASSERT_EQ(::mkdir(own.c_str(), 0755), 0);
            ASSERT_EQ(::chown(own.c_str(), other, 0), 0);
        }
        const std::string inAccounts = EventOf(*second_, "Global\\assistant");
        const std::string inRuntime =
            runtime + "/vorn-events/" + NamedEvent::FileNameFor("Global\\assistant");
        const std::string accounts = AccountsFolder();
        const bool expected = AsAccount(*second_, [&] {
            if (folderCase.runtime) {
                ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            }
            auto result = NamedEvent::Create("Global\\assistant", Reset::Automatic, false);
            switch (folderCase.place) {
                case Place::Accounts:
                    return result.event && ::access(inAccounts.c_str(), F_OK) == 0;
                case Place::Runtime:
                    return result.event && ::access(inRuntime.c_str(), F_OK) == 0 &&
                           ::access(inAccounts.c_str(), F_OK) != 0;
                case Place::Refused:
                    return !result.event && result.error &&
                           result.detail.find(accounts) != std::string::npos;
            }
            return false;
        });
        EXPECT_TRUE(expected);
        if (folderCase.place == Place::Accounts) {
            EXPECT_EQ(StatOf(AccountsFolder()).st_mode & 07777, 01777u);
            EXPECT_EQ(StatOf(own).st_mode & 07777, 0755u);
        }
    }
}

}  // namespace
