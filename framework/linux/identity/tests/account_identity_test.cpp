#include "vorn/identity/account_identity.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/throwaway_account.h"

namespace {

using Vorn::AccountIdentity;
using Vorn::IdentityReach;

// The lines of the calling thread's status that tell as which account it acts and what it may
// do: its real, effective, saved and file-system ids, its groups and its effective capabilities.
std::string ThreadStatus() {
    std::ifstream status("/proc/thread-self/status");
    std::string lines;
    for (std::string line; std::getline(status, line);) {
        for (const char* name : {"Uid:", "Gid:", "Groups:", "CapEff:"}) {
            if (line.rfind(name, 0) == 0) {
                lines += line + "\n";
            }
        }
    }
    return lines;
}

std::string UserIds(const std::string& status) {
    const auto start = status.find("Uid:");
    return status.substr(start, status.find('\n', start) - start);
}

std::string CapabilitiesIn(const std::string& status) {
    const auto start = status.find("CapEff:");
    return status.substr(start, status.find('\n', start) - start);
}

bool Readable(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
    }
    return fd >= 0;
}

// One scope: for which of the two accounts, how far.
struct Scope {
    int account;
    IdentityReach reach;
};

const char* ReachName(IdentityReach reach) {
    return reach == IdentityReach::Effective ? "effective" : "file-system";
}

// Two throwaway accounts, each with a file that it alone may read, beside a file that root alone
// may read, in a folder every account may enter.
class AccountIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string whyNot;
        for (auto& account : accounts_) {
            account = Vorn::Testing::ThrowawayAccount::Create(whyNot);
            if (!account) {
                GTEST_SKIP() << whyNot;
            }
        }
        // Different groups, so that a thread given the wrong ones shows it.
        groups_[0] = {accounts_[0]->Gid()};
        groups_[1] = {accounts_[1]->Gid(), 54321};
        ASSERT_EQ(chmod(folder_.Root().c_str(), 0755), 0);
        MakePrivateFile("root-only", 0, 0);
        for (int index = 0; index < 2; ++index) {
            MakePrivateFile(FileOf(index), accounts_[index]->Uid(), accounts_[index]->Gid());
        }
    }

    void MakePrivateFile(const std::string& name, uid_t uid, gid_t gid) {
        folder_.Write(name, "for one account");
        ASSERT_EQ(chown(folder_.Path(name).c_str(), uid, gid), 0);
        ASSERT_EQ(chmod(folder_.Path(name).c_str(), 0600), 0);
    }

    static std::string FileOf(int account) { return "only-account-" + std::to_string(account); }

    std::unique_ptr<AccountIdentity> Enter(const Scope& scope) {
        const auto& account = accounts_[scope.account];
        return std::make_unique<AccountIdentity>(account->Uid(), account->Gid(),
                                                 groups_[scope.account], scope.reach);
    }

    // The thread reads what the account may read and nothing else.
    void ExpectReadsAs(int account) {
        EXPECT_FALSE(Readable(folder_.Path("root-only")));
        EXPECT_TRUE(Readable(folder_.Path(FileOf(account))));
        EXPECT_FALSE(Readable(folder_.Path(FileOf(1 - account))));
    }

    // The ids the thread has in `scope`, within a scope `outer` when there is one.
    std::string ExpectedUserIds(const Scope& scope, const Scope* outer) {
        const std::string own = std::to_string(accounts_[scope.account]->Uid());
        std::string effective = "0";
        if (scope.reach == IdentityReach::Effective) {
            effective = own;
        } else if (outer != nullptr && outer->reach == IdentityReach::Effective) {
            effective = std::to_string(accounts_[outer->account]->Uid());
        }
        return "Uid:\t0\t" + effective + "\t0\t" + own;
    }

    void NestOnThisThread(const Scope& outer, const Scope& inner);

    std::unique_ptr<Vorn::Testing::ThrowawayAccount> accounts_[2];
    std::vector<gid_t> groups_[2];
    Vorn::Testing::TempFolder folder_{"account-identity-test"};
};

void AccountIdentityTest::NestOnThisThread(const Scope& outer, const Scope& inner) {
    const std::string before = ThreadStatus();
    {
        const auto outerScope = Enter(outer);
        ASSERT_TRUE(outerScope->Taken());
        const std::string outerStatus = ThreadStatus();
        EXPECT_EQ(UserIds(outerStatus), ExpectedUserIds(outer, nullptr));
        EXPECT_EQ(CapabilitiesIn(outerStatus), "CapEff:\t0000000000000000");
        ExpectReadsAs(outer.account);
        {
            const auto innerScope = Enter(inner);
            EXPECT_TRUE(innerScope->Taken());
            const std::string innerStatus = ThreadStatus();
            EXPECT_EQ(UserIds(innerStatus), ExpectedUserIds(inner, &outer));
            EXPECT_EQ(CapabilitiesIn(innerStatus), "CapEff:\t0000000000000000");
            ExpectReadsAs(inner.account);
        }
        EXPECT_EQ(ThreadStatus(), outerStatus);
        ExpectReadsAs(outer.account);
    }
    EXPECT_EQ(ThreadStatus(), before);
    EXPECT_TRUE(Readable(folder_.Path("root-only")));
}

// A scope within another, of either reach, for the same account or another: inside, the thread
// acts as the inner scope's account alone; after it, exactly as the outer one's again, and after
// both exactly as before.
TEST_F(AccountIdentityTest, ANestedScopeGivesBackWhatTheOuterScopeHad) {
    const IdentityReach reaches[] = {IdentityReach::FileSystem, IdentityReach::Effective};
    for (const IdentityReach outerReach : reaches) {
        for (const IdentityReach innerReach : reaches) {
            for (const int innerAccount : {0, 1}) {
                const Scope outer{0, outerReach};
                const Scope inner{innerAccount, innerReach};
                SCOPED_TRACE(std::string(ReachName(innerReach)) + " scope of account " +
                             std::to_string(innerAccount) + " within a " + ReachName(outerReach) +
                             " scope of account 0");
                // A thread of its own, which a failed case cannot leave with an account's ids.
                std::thread([&] { NestOnThisThread(outer, inner); }).join();
            }
        }
    }
}

// A thread whose job gave up what it needs to take the program's identity back (the permitted
// capabilities) ends the program when its scope goes, rather than run on as the account.
TEST_F(AccountIdentityTest, AThreadThatCannotTakeItsIdentityBackEndsTheProgram) {
    for (const IdentityReach reach : {IdentityReach::FileSystem, IdentityReach::Effective}) {
        SCOPED_TRACE(ReachName(reach));
        const pid_t child = fork();
        if (child == 0) {
            {
                const auto scope = Enter({0, reach});
                __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
                __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
                if (!scope->Taken() || syscall(SYS_capset, &header, none) != 0) {
                    _exit(1);
                }
            }
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
    }
}

}  // namespace
