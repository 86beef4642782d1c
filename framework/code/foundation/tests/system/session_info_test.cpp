/*
 * Checks the sessions read from a login record file written here, the active ids against the full
 * session list, and what an Impersonation changes while it lasts and after it ends. Record and
 * EndedProcess build the file's entries, so that live logins stand beside one whose process is
 * gone. The impersonation tests ask the kernel for user ids and the dumpable flag, and those that
 * really switch are skipped without root.
 */
#include "vorn/system/session_info.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmpx.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "vorn/identity/file_system_identity.h"
#include "vorn/system/impersonation.h"

namespace {

utmpx Record(short type, pid_t pid, const char* user, const char* line) {
    utmpx record{};
    record.ut_tv.tv_sec = 1700000000;
    record.ut_tv.tv_usec = 250000;
    record.ut_type = type;
    record.ut_pid = pid;
    // strncpy adds no terminating zero when the text fills the field, which the test with the
    // overlong name relies on. A shorter text is padded with zeros.
    std::strncpy(record.ut_user, user, sizeof(record.ut_user));
    std::strncpy(record.ut_line, line, sizeof(record.ut_line));
    return record;
}

// Gives the id of a process that has ended. Waiting for the child matters: until then it is a
// zombie, and its id still counts as existing.
pid_t EndedProcess() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(SessionInfoTest, LoginRecordsGiveTheLiveUserSessions) {
    const std::string path = ::testing::TempDir() + "vorn_utmp";
    {
        // The inner block closes the stream, so the records are on disk before
        // EnumerateLoginRecords opens the file.
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        // A full-length user name has no terminating zero in the record.
        const utmpx records[] = {
            Record(USER_PROCESS, ::getpid(), "root", "pts/7"),
            Record(LOGIN_PROCESS, ::getpid(), "LOGIN", "tty1"),
            Record(USER_PROCESS, EndedProcess(), "root", "pts/8"),
            Record(USER_PROCESS, ::getpid(),
                   "a-user-name-that-fills-the-whole-field-of-the-login-record-entirely", "pts/9"),
        };
        file.write(reinterpret_cast<const char*>(records), sizeof(records));
    }
    const auto sessions = Vorn::SessionInfo::EnumerateLoginRecords(path);
    // Two of the four records drop out: the LOGIN_PROCESS one is no user's login, and the process
    // of pts/8 has ended. The others keep the order of the file.
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0]->GetId(), static_cast<uint32_t>(::getpid()));
    EXPECT_EQ(sessions[0]->GetState(), Vorn::SessionInfo::Active);
    EXPECT_EQ(sessions[0]->GetStation(), "pts/7");
    EXPECT_EQ(sessions[0]->GetUserId(), 0u);
    // The time is in units of 100 ns: 1700000000 s * 10000000 + 250000 us * 10 =
    // 17000000002500000.
    EXPECT_EQ(sessions[0]->GetLogonTime(), 17000000002500000);
    EXPECT_EQ(sessions[1]->GetStation(), "pts/9");
    // The cut name belongs to no account, yet the session is still listed, with kNoUser as its
    // user.
    EXPECT_EQ(sessions[1]->GetUserId(), Vorn::SessionInfo::kNoUser);

    EXPECT_TRUE(Vorn::SessionInfo::EnumerateLoginRecords("/nonexistent/utmp").empty());
}

TEST(SessionInfoTest, ActiveIdsFollowTheFullList) {
    std::vector<uint32_t> expected;
    for (const auto& session : Vorn::SessionInfo::EnumerateAll()) {
        if (session->GetState() == Vorn::SessionInfo::Active) {
            expected.push_back(session->GetId());
        }
    }
    EXPECT_EQ(Vorn::SessionInfo::EnumerateActive(), expected);
}

TEST(ImpersonationTest, WithoutAnActiveSessionNothingIsImpersonated) {
    if (!Vorn::SessionInfo::EnumerateActive().empty()) {
        GTEST_SKIP() << "somebody is logged on here";
    }
    Vorn::Impersonation impersonation;
    EXPECT_FALSE(impersonation.IsImpersonating());
    EXPECT_EQ(::geteuid(), ::getuid());
}

TEST(ImpersonationTest, AUserWithoutAnAccountIsNotImpersonated) {
    Vorn::Impersonation impersonation(3999999999u);
    EXPECT_FALSE(impersonation.IsImpersonating());
}

TEST(ImpersonationTest, SwitchesOnlyTheCallingThreadAndSwitchesBack) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs the right to change user ids";
    }
    constexpr uid_t kNobody = 65534;
    uid_t insideUser = 0;
    gid_t insideGroup = 0;
    // Starts at a value other than the expected 0, so the check fails unless the worker really
    // stored its id.
    uid_t afterUser = 1;
    bool impersonating = false;
    // The two promises hold the worker inside the impersonation while the main thread looks at its
    // own id. Without them the worker could have switched back before that.
    std::promise<void> switched;
    std::promise<void> checked;
    std::thread worker([&] {
        {
            Vorn::Impersonation impersonation(kNobody);
            impersonating = impersonation.IsImpersonating();
            insideUser = ::geteuid();
            insideGroup = ::getegid();
            switched.set_value();
            checked.get_future().wait();
        }
        afterUser = ::geteuid();
    });
    switched.get_future().wait();
    // Asked while the worker acts as another user, this thread is still the process's own user.
    EXPECT_EQ(::geteuid(), 0u);
    checked.set_value();
    worker.join();
    EXPECT_TRUE(impersonating);
    EXPECT_EQ(insideUser, kNobody);
    EXPECT_NE(insideGroup, 0u);
    EXPECT_EQ(afterUser, 0u);
    EXPECT_EQ(::geteuid(), 0u);
}

// Changing a thread's effective user makes the whole process non-dumpable (no core, no
// inspection); it is dumpable again once the impersonation ends, also when it overlaps a thread
// that acts for an account by its file-system ids alone.
TEST(ImpersonationTest, TheProcessStaysDumpable) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs the right to change user ids";
    }
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(prctl(PR_SET_DUMPABLE, 1), 0);
    {
        Vorn::Impersonation impersonation(kNobody);
        ASSERT_TRUE(impersonation.IsImpersonating());
        EXPECT_EQ(prctl(PR_GET_DUMPABLE), 0);
        std::thread reader([] {
            // The dumpable flag belongs to the whole process. This identity begins and ends while
            // the impersonation lasts, and its end must not set the flag back early.
            const Vorn::FileSystemIdentity files(kNobody, kNobody, {});
            EXPECT_TRUE(files.Taken());
        });
        reader.join();
        EXPECT_EQ(prctl(PR_GET_DUMPABLE), 0);  // the impersonation is still on
        impersonation.Revert();
        EXPECT_FALSE(impersonation.IsImpersonating());
    }
    EXPECT_EQ(prctl(PR_GET_DUMPABLE), 1);
}

}  // namespace
