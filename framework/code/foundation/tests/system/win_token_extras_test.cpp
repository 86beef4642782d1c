/*
 * Checks WinToken and Impersonation against real Linux processes: what a token says about its
 * user, elevation, integrity and session, and which changes are refused. NobodyProcess supplies a
 * second process with an ordinary identity whose token can be opened. Changes to identity or
 * capabilities run inside ExpectInChild, because a process that gives them up cannot simply take
 * them back. Tests that need root are skipped or cut short without it.
 */
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "vorn/system/impersonation.h"
#include "vorn/system/win_token.h"
#include "vorn/test_support/eventually.h"

namespace {

using Vorn::WinToken;

// The user id given to the unprivileged child; its identifier reads S-1-22-1-65534.
constexpr uid_t kNobody = 65534;

// Returns a word that no identifier can equal when the token has no user, so comparisons fail
// instead of following a null pointer.
std::string UserOf(const WinToken& token) {
    auto sid = token.GetUserSid();
    return sid.second ? Vorn::WinSID::ToString(sid.second.get()).second : "error";
}

// Runs body in a child process, so that what it changes of its thread's identity and
// capabilities stays there, and expects the body to pass.
void ExpectInChild(const std::function<void()>& body) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        body();
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A child process that runs as nobody until its pipe closes.
class NobodyProcess {
public:
    NobodyProcess() {
        // If no pipe can be made, both members stay at -1 and Ready answers false.
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ends[1]);
            // The groups go first and the user id last: once the process is no longer root, it may
            // not change its groups any more.
            if (::setresgid(kNobody, kNobody, kNobody) != 0 || ::setgroups(0, nullptr) != 0 ||
                ::setresuid(kNobody, kNobody, kNobody) != 0) {
                ::_exit(1);
            }
            char byte;
            // Nothing is ever written to the pipe, so the read blocks until the last write end is
            // closed and then returns 0. That is why the child has closed its own copy of that
            // end. A signal merely starts the read again.
            while (::read(ends[0], &byte, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(ends[0]);
        // Holding this end open is what keeps the child alive.
        release_ = ends[1];
    }
    // The pipe has to be closed before the wait, or the child would never end and waitpid would
    // block for ever.
    ~NobodyProcess() {
        ::close(release_);
        if (pid_ > 0) {
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t Pid() const { return pid_; }
    // Waits until the child has taken on its identity.
    bool Ready() const {
        // The fork returns before the child has switched its ids, so a token opened at once could
        // still show root. The check is repeated until the user is the expected one.
        return pid_ > 0 && Vorn::Testing::Eventually([this] {
                   auto token = WinToken::FromProcessId(static_cast<uint32_t>(pid_));
                   return token.second && UserOf(*token.second) == "S-1-22-1-65534";
               });
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
};

TEST(WinTokenExtrasTest, DescribesTheProcessToken) {
    WinToken token = WinToken::OpenProcessToken();
    ASSERT_TRUE(token.IsValid());
    EXPECT_EQ(token.IsPrimary(), std::make_pair(std::error_code(), true));
    EXPECT_EQ(UserOf(token), "S-1-22-1-" + std::to_string(::geteuid()));
    // The expectations depend on the account that runs the tests: root counts as elevated and as
    // administrator, any other account does not.
    const bool root = ::geteuid() == 0;
    EXPECT_EQ(token.GetElevationType().second,
              root ? WinToken::ElevationFull : WinToken::ElevationDefault);
    const auto level = token.GetIntegrityLevel();
    EXPECT_EQ(level.first.value(), 0);
    if (root) {
        const uint32_t session = token.GetSessionId().second;
        // For root the level also depends on the session: System in session 0 and High in any
        // other.
        EXPECT_EQ(level.second, session == 0 ? WinToken::IntegritySystem : WinToken::IntegrityHigh);
    } else {
        EXPECT_EQ(level.second, WinToken::IntegrityMedium);
    }
    EXPECT_EQ(token.IsAdministrator(), root);
    auto linked = token.HasLinkedToken();
    EXPECT_EQ(linked.first.value(), 0);
    // No linked token is a normal answer here, with error code 0, not a failure.
    EXPECT_FALSE(linked.second);
    EXPECT_EQ(token.GetLinkedToken().second, nullptr);
    EXPECT_FALSE(token.GetUIAccess().second);
}

TEST(WinTokenExtrasTest, ATokenWithoutHandleReportsEveryQueryAsFailed) {
    // Holds no handle. Each query then gives an error or a neutral value, so callers need not test
    // IsValid first to avoid a crash.
    WinToken empty;
    EXPECT_EQ(
        empty.GetElevationType(),
        std::make_pair(std::error_code(EBADF, std::system_category()), WinToken::ElevationUnknown));
    EXPECT_EQ(empty.GetIntegrityLevel().second, WinToken::IntegrityUnknown);
    // Session 0 is a real session, so the largest number serves as the sign of failure.
    EXPECT_EQ(empty.GetSessionId().second, UINT32_MAX);
    for (const auto& result : {empty.IsPrimary(), empty.GetUIAccess(), empty.HasLinkedToken(),
                               empty.SetUIAccess(true), empty.SetPrivilege(18, true)}) {
        EXPECT_EQ(result.first.value(), EBADF);
        EXPECT_FALSE(result.second);
    }
    EXPECT_EQ(empty.Duplicate(true, WinToken::SecurityImpersonation).second, nullptr);
    EXPECT_EQ(empty.GetUserSid().second, nullptr);
    EXPECT_FALSE(empty.IsAdministrator());
}

TEST(WinTokenExtrasTest, OpensOtherProcessesTokensByIdAndByPidfd) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "taking on another identity needs root";
    }
    NobodyProcess nobody;
    ASSERT_TRUE(nobody.Ready());
    auto byId = WinToken::FromProcessId(static_cast<uint32_t>(nobody.Pid()));
    ASSERT_EQ(byId.first.value(), 0);
    EXPECT_EQ(byId.second->GetIntegrityLevel().second, WinToken::IntegrityMedium);
    EXPECT_EQ(byId.second->GetElevationType().second, WinToken::ElevationDefault);
    EXPECT_FALSE(byId.second->IsAdministrator());

    // Called by its system call number, which does not depend on the C library having a wrapper
    // for it.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, nobody.Pid(), 0));
    ASSERT_GE(pidfd, 0);
    auto byHandle = WinToken::FromProcessHandle(pidfd);
    ::close(pidfd);
    ASSERT_EQ(byHandle.first.value(), 0);
    // The pidfd is closed by now, so the token must not depend on the caller's descriptor.
    EXPECT_EQ(UserOf(*byHandle.second), "S-1-22-1-65534");

    // A token of another process can be read but not changed from here.
    EXPECT_EQ(byId.second->SetPrivilege(18, true).first.value(), EPERM);
}

TEST(WinTokenExtrasTest, ReportsProcessesAndSessionsThatCannotBeOpened) {
    // 0x7FFFFFF0 lies far above the largest process id that Linux hands out. Standard input stands
    // for a descriptor that is not a pidfd, which gives the same EBADF as -1.
    const std::pair<WinToken::Result<WinToken::Pointer>, int> cases[] = {
        {WinToken::FromProcessId(0x7FFFFFF0), ENOENT},
        {WinToken::FromProcessId(0), ENOENT},
        {WinToken::FromProcessHandle(-1), EBADF},
        {WinToken::FromProcessHandle(STDIN_FILENO), EBADF},
        {WinToken::FromSession(0x7FFFFFF0), ENOENT},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.first.first.value(), c.second);
        EXPECT_EQ(c.first.second, nullptr);
    }
}

TEST(WinTokenExtrasTest, DuplicatesKeepTheirOwnAttributes) {
    WinToken token = WinToken::OpenProcessToken();
    // The first argument false asks for an impersonation token, hence IsPrimary is false while the
    // user stays the same.
    auto copy = token.Duplicate(false, WinToken::SecurityImpersonation);
    ASSERT_EQ(copy.first.value(), 0);
    EXPECT_FALSE(copy.second->IsPrimary().second);
    EXPECT_EQ(UserOf(*copy.second), UserOf(token));
    // The Windows levels run from 0 to 3, so 4 is the first number outside the range.
    EXPECT_EQ(token.Duplicate(true, static_cast<WinToken::ImpersonationLevel>(4)).first.value(),
              EINVAL);
    // The rest changes the session and the UI access, which takes root.
    if (::geteuid() != 0) {
        return;
    }
    ASSERT_EQ(copy.second->SetSessionId(42).first.value(), 0);
    ASSERT_EQ(copy.second->SetUIAccess(true).first.value(), 0);
    EXPECT_EQ(copy.second->GetSessionId().second, 42u);
    EXPECT_TRUE(copy.second->GetUIAccess().second);
    // The original must not show what was set on its copy.
    EXPECT_NE(token.GetSessionId().second, 42u);
    EXPECT_FALSE(token.GetUIAccess().second);
    const uint32_t value = 1;
    // One entry asks to set the user with a plausible size, the other gives 2 bytes for a 4-byte
    // setting. A null pointer, checked after the loop, is refused in the same way.
    const std::pair<int, uint32_t> refused[] = {{WinToken::TokenUser, 4},
                                                {WinToken::TokenUIAccess, 2}};
    for (const auto& c : refused) {
        EXPECT_EQ(token.SetInformation(c.first, &value, c.second).first.value(), EINVAL);
    }
    EXPECT_EQ(token.SetInformation(WinToken::TokenUIAccess, nullptr, 4).first.value(), EINVAL);
}

// Whether the calling thread's effective set holds the capability, as its status file says.
bool Effective(int capability) {
    std::ifstream status("/proc/thread-self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, 7, "CapEff:") == 0) {
            return (std::stoull(line.substr(7), nullptr, 16) >> capability) & 1;
        }
    }
    return false;
}

TEST(WinTokenExtrasTest, RemovedPrivilegesCannotBeEnabledAgain) {
    // The test needs both capabilities at the start, otherwise their later absence would prove
    // nothing.
    if (!Effective(CAP_SYS_BOOT) || !Effective(CAP_SYS_ADMIN)) {
        GTEST_SKIP() << "needs the capabilities of root";
    }
    ExpectInChild([] {
        WinToken token = WinToken::OpenProcessToken();
        EXPECT_EQ(token.SetPrivilege(18, true), std::make_pair(std::error_code(), true));
        EXPECT_EQ(token.SetPrivilege(18, false), std::make_pair(std::error_code(), true));
        // Disabling the privilege has to reach the kernel's view of the thread, not just the
        // token's own record. With this capability gone, the privilege tried next is refused with
        // EPERM.
        EXPECT_FALSE(Effective(CAP_SYS_BOOT));
        // The original platform calls this a success although nothing is enabled.
        EXPECT_EQ(token
                      .SetPrivilege(
                          *Vorn::WinPrivilege::FromName("SeRemoteShutdownPrivilege").second, true)
                      .first.value(),
                  EPERM);
        // A privilege that is not known gives ENOENT, which callers can tell from the EPERM of one
        // that is known but not held.
        EXPECT_EQ(token.SetPrivilege(36, true).first.value(), ENOENT);
        EXPECT_EQ(token.SetPrivilege(Vorn::WinPrivilege(), true).first.value(), ENOENT);

        // Without SeTcbPrivilege the token's session and UI access stay as they are.
        EXPECT_EQ(token.SetPrivilege(6, false).first.value(), 0);
        EXPECT_EQ(token.SetSessionId(7).first.value(), EPERM);
        EXPECT_EQ(token.SetUIAccess(true).first.value(), EPERM);
        EXPECT_FALSE(token.GetUIAccess().second);
    });
}

TEST(WinTokenExtrasTest, TheCurrentTokenFollowsImpersonation) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "taking on another identity needs root";
    }
    NobodyProcess nobody;
    ASSERT_TRUE(nobody.Ready());
    // Opened before the fork below, so the child receives it as part of its copied memory.
    auto nobodyToken = WinToken::FromProcessId(static_cast<uint32_t>(nobody.Pid())).second;
    ASSERT_NE(nobodyToken, nullptr);
    // The impersonating thread is not the main one, whose identity the process folder shows.
    ExpectInChild([&nobodyToken] {
        std::thread([&nobodyToken] {
            // Before anything is impersonated, the current token is the primary one of the
            // process.
            EXPECT_TRUE(WinToken::GetCurrent().IsPrimary().second);
            {
                // Impersonation lasts as long as this object, so the inner braces decide where the
                // thread gets its own identity back.
                Vorn::Impersonation scope(*nobodyToken);
                EXPECT_TRUE(scope.IsImpersonating());
                WinToken current = WinToken::GetCurrent();
                EXPECT_FALSE(current.IsPrimary().second);
                EXPECT_EQ(UserOf(current), "S-1-22-1-65534");
                // The process token still shows root: impersonation changes the calling thread and
                // not the process.
                EXPECT_EQ(UserOf(WinToken::OpenProcessToken()), "S-1-22-1-0");
            }
            WinToken after = WinToken::GetCurrent();
            EXPECT_TRUE(after.IsPrimary().second);
            EXPECT_EQ(UserOf(after), "S-1-22-1-0");
        }).join();
    });
    // A token without a handle leaves the thread as it is and does not throw. The braces are
    // needed, since with round brackets this line would declare a function.
    Vorn::Impersonation withoutHandle{WinToken()};
    EXPECT_FALSE(withoutHandle.IsImpersonating());
}

}  // namespace
