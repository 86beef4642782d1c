#include "vorn/process/user_rights.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/text_file.h"
#include "vorn/test_support/throwaway_account.h"

namespace {

using Vorn::Processes::PlainFileRead;
using Vorn::Processes::ReadUserFile;
using Vorn::Processes::RunWithUserIdentity;
using Vorn::Processes::RunWithUserRights;

// Files of root beside files the throwaway account may read, in a folder it may enter.
class UserRights : public ::testing::Test {
protected:
    void SetUp() override {
        std::string whyNot;
        account_ = Vorn::Testing::ThrowawayAccount::Create(whyNot);
        if (!account_) {
            GTEST_SKIP() << whyNot;
        }
        auto user = Vorn::Processes::DescribeUser(account_->Uid(), {});
        ASSERT_TRUE(user);
        user_ = *user;
        ASSERT_EQ(chmod(folder_.Root().c_str(), 0755), 0);
        folder_.Write("open", "for everyone");
        folder_.Write("secret", "for root alone");
        ASSERT_EQ(chmod(folder_.Path("secret").c_str(), 0600), 0);
        folder_.Write("mine", "for the user alone");
        ASSERT_EQ(chown(folder_.Path("mine").c_str(), account_->Uid(), account_->Gid()), 0);
        ASSERT_EQ(chmod(folder_.Path("mine").c_str(), 0600), 0);
        folder_.Link(folder_.Path("secret"), "link-to-secret");
        // What a root program has mapped, which only a tracer may see: capabilities kept would
        // let the reading thread past that check.
        folder_.Link("/proc/" + std::to_string(getppid()) + "/maps", "link-to-root-process");
        ASSERT_EQ(mkfifo(folder_.Path("fifo").c_str(), 0666), 0);
    }

    // Signals of the user's own program to the thread that acts for the user in `scope`.
    void ExpectUnsignalable(bool (*scope)(const Vorn::Processes::SessionUser&,
                                          const std::function<void()>&));

    std::unique_ptr<Vorn::Testing::ThrowawayAccount> account_;
    Vorn::Processes::SessionUser user_;
    Vorn::Testing::TempFolder folder_{"user-rights-test"};
};

TEST_F(UserRights, ReadsWhatTheUserMayReadAndNothingElse) {
    struct Case {
        const char* entry;
        PlainFileRead outcome;
    } const cases[] = {
        {"open", PlainFileRead::Read},
        {"mine", PlainFileRead::Read},
        {"secret", PlainFileRead::Unusable},
        {"link-to-secret", PlainFileRead::Unusable},
        {"fifo", PlainFileRead::Unusable},
        {"missing", PlainFileRead::Missing},
        {"link-to-root-process", PlainFileRead::Unusable},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(ReadUserFile(user_, folder_.Path(c.entry), 1 << 20, text), c.outcome) << c.entry;
    }
    std::string text;
    ASSERT_EQ(ReadUserFile(user_, folder_.Path("open"), 1024, text), PlainFileRead::Read);
    EXPECT_EQ(text, "for everyone");
    // This process itself still reads as root.
    EXPECT_EQ(Vorn::Processes::ReadPlainFile(folder_.Path("secret"), 1024, text),
              PlainFileRead::Read);
}

// The ids of a line of the calling thread's status ("Uid:" or "Gid:"): real, effective, saved and
// file-system.
std::string ThreadIds(const std::string& line) {
    std::ifstream status("/proc/thread-self/status");
    for (std::string text; std::getline(status, text);) {
        if (text.rfind(line, 0) == 0) {
            std::istringstream fields(text.substr(line.size()));
            std::string id, ids;
            while (fields >> id) {
                ids += (ids.empty() ? "" : " ") + id;
            }
            return ids;
        }
    }
    return {};
}

TEST_F(UserRights, OnlyTheJobsThreadTakesOnTheUsersFileSystemIds) {
    std::string jobUsers, jobGroups;
    ASSERT_TRUE(Vorn::Processes::RunWithUserRights(user_, [&] {
        jobUsers = ThreadIds("Uid:");
        jobGroups = ThreadIds("Gid:");
    }));
    EXPECT_EQ(jobUsers, "0 0 0 " + std::to_string(account_->Uid()));
    EXPECT_EQ(jobGroups, "0 0 0 " + std::to_string(account_->Gid()));
    EXPECT_EQ(ThreadIds("Uid:"), "0 0 0 0");
    EXPECT_EQ(ThreadIds("Gid:"), "0 0 0 0");
    EXPECT_THROW(Vorn::Processes::RunWithUserRights(
                     user_, [] { throw std::runtime_error("the job's own failure"); }),
                 std::runtime_error);
}

using UserScope = bool (*)(const Vorn::Processes::SessionUser&, const std::function<void()>&);

struct NamedScope {
    const char* name;
    UserScope run;
};

// The two ways of acting for the user: with the user's file rights, and as the user's ids.
const NamedScope userScopes[] = {
    {"RunWithUserRights", &RunWithUserRights},
    {"RunWithUserIdentity", &RunWithUserIdentity},
};

// The user's signals to the thread that acts for the user: 0 asks whether any may be sent, and
// SIGSTOP and SIGKILL would stop or end the whole program. Each is refused, for either way.
TEST_F(UserRights, TheUserCannotSignalTheThreadThatActsForTheUser) {
    for (const NamedScope& scope : userScopes) {
        SCOPED_TRACE(scope.name);
        ExpectUnsignalable(scope.run);
    }
}

void UserRights::ExpectUnsignalable(UserScope scope) {
    const int signals[] = {0, SIGSTOP, SIGKILL};
    std::promise<pid_t> reader;
    std::promise<void> release;
    std::thread runner([&] {
        scope(user_, [&] {
            reader.set_value(static_cast<pid_t>(syscall(SYS_gettid)));
            release.get_future().wait();
        });
    });
    const pid_t thread = reader.get_future().get();
    int answers[3] = {-1, -1, -1};  // the error of each signal, 0 when it was sent
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    if (child == 0) {
        // The session user's own program: only system calls from here on.
        if (setgroups(0, nullptr) != 0 ||
            setresgid(account_->Gid(), account_->Gid(), account_->Gid()) != 0 ||
            setresuid(account_->Uid(), account_->Uid(), account_->Uid()) != 0) {
            _exit(2);
        }
        for (int index = 0; index < 3; ++index) {
            answers[index] =
                syscall(SYS_tgkill, getppid(), thread, signals[index]) == 0 ? 0 : errno;
            if (answers[index] == 0) {
                break;  // the rest would stop or end the test itself
            }
        }
        _exit(write(pipeEnds[1], answers, sizeof answers) == sizeof answers ? 0 : 3);
    }
    close(pipeEnds[1]);
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_EQ(read(pipeEnds[0], answers, sizeof answers), static_cast<ssize_t>(sizeof answers));
    close(pipeEnds[0]);
    release.set_value();
    runner.join();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ(answers[index], EPERM) << "signal " << signals[index];
    }
}

// Taking on the user's ids makes a process non-dumpable; the process is dumpable again after,
// also when the two ways are nested.
TEST_F(UserRights, TheProcessStaysDumpable) {
    ASSERT_EQ(prctl(PR_SET_DUMPABLE, 1), 0);
    for (const NamedScope& scope : userScopes) {
        std::string text;
        ASSERT_TRUE(scope.run(user_, [&] {
            EXPECT_EQ(Vorn::Processes::ReadPlainFile(folder_.Path("mine"), 1024, text),
                      PlainFileRead::Read);
        })) << scope.name;
        EXPECT_EQ(prctl(PR_GET_DUMPABLE), 1) << scope.name;
    }
    ASSERT_TRUE(RunWithUserRights(user_, [&] { RunWithUserIdentity(user_, [] {}); }));
    EXPECT_EQ(prctl(PR_GET_DUMPABLE), 1);
}

// What tells as which account the calling thread acts: its ids, groups and effective
// capabilities.
std::string IdentityOfThisThread() {
    return ThreadIds("Uid:") + "|" + ThreadIds("Gid:") + "|" + ThreadIds("Groups:") + "|" +
           ThreadIds("CapEff:");
}

// A job run with the user's rights that acts as the user within (a connection to the user's
// display or sound server): it does, and goes on with the user's file rights alone after.
TEST_F(UserRights, AJobActingAsTheUserWithinKeepsTheUsersRightsAfter) {
    const std::string user = std::to_string(account_->Uid());
    std::string before, within, after;
    bool actedAsTheUser = false;
    PlainFileRead secret = PlainFileRead::Read, mine = PlainFileRead::Unusable;
    std::string text;
    ASSERT_TRUE(RunWithUserRights(user_, [&] {
        before = IdentityOfThisThread();
        actedAsTheUser = RunWithUserIdentity(user_, [&] { within = ThreadIds("Uid:"); });
        after = IdentityOfThisThread();
        secret = Vorn::Processes::ReadPlainFile(folder_.Path("secret"), 1024, text);
        mine = Vorn::Processes::ReadPlainFile(folder_.Path("mine"), 1024, text);
    }));
    EXPECT_TRUE(actedAsTheUser);
    EXPECT_EQ(within, "0 " + user + " 0 " + user);
    EXPECT_EQ(after, before);
    EXPECT_EQ(secret, PlainFileRead::Unusable);
    EXPECT_EQ(mine, PlainFileRead::Read);
}

// A listening socket at `path` with `mode`; -1 when it could not be made.
int ListenAt(const std::string& path, mode_t mode) {
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (listener < 0 ||
        bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 4) != 0 || chmod(path.c_str(), mode) != 0) {
        close(listener);
        return -1;
    }
    return listener;
}

// Connects to the socket at `path`: the connection's descriptor, or -1 with errno.
int ConnectTo(const std::string& path) {
    const int connection = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        close(connection);
        errno = error;
        return -1;
    }
    return connection;
}

// Sockets that root may reach and the user may not, beside one the user may reach: a connection
// made in the scope reaches only the last, and its listener sees the user's ids as its peer's.
TEST_F(UserRights, AConnectionMadeAsTheUserIsCheckedAndSeenAsTheUsers) {
    folder_.MakeFolders("root-only");
    ASSERT_EQ(chmod(folder_.Path("root-only").c_str(), 0700), 0);
    struct Case {
        const char* path;
        mode_t mode;
        bool reachable;
    } const cases[] = {
        {"root-only/socket", 0777, false},  // in a folder only root may enter
        {"root-socket", 0600, false},       // root's own socket in a folder open to all
        {"open-socket", 0777, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const int listener = ListenAt(folder_.Path(c.path), c.mode);
        ASSERT_GE(listener, 0);
        int connection = -1;
        int error = 0;
        ASSERT_TRUE(RunWithUserIdentity(user_, [&] {
            connection = ConnectTo(folder_.Path(c.path));
            error = errno;
        }));
        const int accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (!c.reachable) {
            EXPECT_EQ(connection, -1);
            EXPECT_EQ(error, EACCES);
            EXPECT_EQ(accepted, -1);
        } else {
            EXPECT_GE(connection, 0) << error;
            ASSERT_GE(accepted, 0);
            ucred peer{};
            socklen_t size = sizeof peer;
            ASSERT_EQ(getsockopt(accepted, SOL_SOCKET, SO_PEERCRED, &peer, &size), 0);
            EXPECT_EQ(peer.uid, account_->Uid());
            EXPECT_EQ(peer.gid, account_->Gid());
        }
        close(accepted);
        close(connection);
        close(listener);
    }
}

// The thread that runs the job takes on the user's effective and file-system ids, the user's
// groups and no effective capability; its real and saved ids stay root's, and all of its own come
// back after the job, also after one that throws. A socket it makes is the user's.
TEST_F(UserRights, TheCallingThreadActsAsTheUserForTheJobAlone) {
    const std::string user = std::to_string(account_->Uid());
    const std::string group = std::to_string(account_->Gid());
    const std::string ownGroups = ThreadIds("Groups:");
    const std::string ownCapabilities = ThreadIds("CapEff:");
    std::string jobUsers, jobGroups, jobCapabilities, jobSupplementary;
    int listener = -1;
    ASSERT_EQ(chmod(folder_.Root().c_str(), 0777), 0);
    ASSERT_TRUE(RunWithUserIdentity(user_, [&] {
        jobUsers = ThreadIds("Uid:");
        jobGroups = ThreadIds("Gid:");
        jobCapabilities = ThreadIds("CapEff:");
        jobSupplementary = ThreadIds("Groups:");
        listener = ListenAt(folder_.Path("made-by-the-user"), 0600);
    }));
    EXPECT_EQ(jobUsers, "0 " + user + " 0 " + user);
    EXPECT_EQ(jobGroups, "0 " + group + " 0 " + group);
    EXPECT_EQ(jobCapabilities, "0000000000000000");
    std::vector<gid_t> sortedGroups = user_.groups;  // the kernel keeps them in order
    std::sort(sortedGroups.begin(), sortedGroups.end());
    std::string userGroups;
    for (const gid_t id : sortedGroups) {
        userGroups += (userGroups.empty() ? "" : " ") + std::to_string(id);
    }
    EXPECT_EQ(jobSupplementary, userGroups);
    struct stat status {};
    ASSERT_GE(listener, 0);
    close(listener);
    ASSERT_EQ(lstat(folder_.Path("made-by-the-user").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, account_->Uid());

    EXPECT_THROW(RunWithUserIdentity(user_, [] { throw std::runtime_error("the job's own"); }),
                 std::runtime_error);
    EXPECT_EQ(ThreadIds("Uid:"), "0 0 0 0");
    EXPECT_EQ(ThreadIds("Gid:"), "0 0 0 0");
    EXPECT_EQ(ThreadIds("Groups:"), ownGroups);
    EXPECT_EQ(ThreadIds("CapEff:"), ownCapabilities);
}

}  // namespace
