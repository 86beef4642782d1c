/*
 * Tests that a client started on a user's behalf does not reach sound servers that the user could
 * not reach alone. A throwaway account gets a runtime folder of its own, while the mode of a
 * folder or of the socket itself keeps it from the servers. For each case the user is looked up
 * directly or through a mock logind, a FirstPacketListener opens the socket and the caller's
 * connect runs. The listener must then have seen no client.
 */
#include "vorn/audio_rig/root_only_sound_servers.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "vorn/audio_rig/first_packet_listener.h"
#include "vorn/logind_rig/logind_mock_rig.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/throwaway_account.h"

namespace Vorn::Testing {

namespace {

// A process of the user's with the session's environment, which logind made the session for.
class UsersLeader {
public:
    // The environment is taken by value because execve wants writable pointers into its strings.
    // These are gathered before the fork, since the child should not allocate memory.
    UsersLeader(uid_t uid, gid_t gid, std::vector<std::string> environment) {
        std::vector<char*> envp;
        for (std::string& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        char program[] = "/bin/sleep";
        char seconds[] = "60";
        char* argv[] = {program, seconds, nullptr};
        pid_ = fork();
        if (pid_ == 0) {
            // Only system calls from here on: the test program may have threads.
            if (setgroups(0, nullptr) == 0 && setresgid(gid, gid, gid) == 0 &&
                setresuid(uid, uid, uid) == 0) {
                // Reached only when all ids are switched. The user id goes last, because the calls
                // before it need root's rights.
                execve(program, argv, envp.data());
            }
            _exit(127);
        }
    }
    ~UsersLeader() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // A copy would kill and wait for the same process a second time.
    UsersLeader(const UsersLeader&) = delete;
    UsersLeader& operator=(const UsersLeader&) = delete;

    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// The session's user as the service finds it when logind tells of a seat0 session of the user's.
std::optional<Processes::SessionUser> UserThroughLogind(const Processes::SessionUser& user,
                                                        const std::string& server) {
    LogindMockRig logind;
    if (!logind.Running()) {
        ADD_FAILURE() << logind.Problem();
        return std::nullopt;
    }
    // Declared after logind, so the process lives through the lookup and ends before the mock
    // does.
    const UsersLeader leader(user.uid, user.gid, {"PULSE_SERVER=" + server, "HOME=/nonexistent"});
    if (leader.Pid() <= 0 ||
        !logind.AddSession({"4100", "seat0", static_cast<std::uint32_t>(user.uid), "x11",
                            static_cast<std::uint32_t>(leader.Pid())})) {
        ADD_FAILURE() << "no session: " << logind.Problem();
        return std::nullopt;
    }
    auto found = Processes::CurrentSessionUser();
    if (!found || found->uid != user.uid) {
        ADD_FAILURE() << "logind's session is not the user's";
        return std::nullopt;
    }
    return found;
}

}  // namespace

void ExpectNoRootOnlySocketReached(
    const std::function<void(const Processes::SessionUser&)>& connect) {
    std::string whyNot;
    const auto throwaway = ThrowawayAccount::Create(whyNot);
    if (!throwaway) {
        GTEST_SKIP() << whyNot;
    }
    const uid_t uid = throwaway->Uid();
    // Looked up with an empty environment, for the group id and as the user that UserThroughLogind
    // starts from.
    const auto account = Processes::DescribeUser(uid, {});
    ASSERT_TRUE(account);
    TempFolder folder("vorn-root-only-server");
    ASSERT_EQ(chmod(folder.Root().c_str(), 0755), 0);
    folder.MakeFolders("root-only");
    ASSERT_EQ(chmod(folder.Path("root-only").c_str(), 0700), 0);
    // The user's runtime folder, where the user may put anything.
    folder.MakeFolders("runtime/pulse");
    for (const char* entry : {"runtime", "runtime/pulse"}) {
        ASSERT_EQ(chown(folder.Path(entry).c_str(), uid, account->gid), 0);
        ASSERT_EQ(chmod(folder.Path(entry).c_str(), 0700), 0);
    }
    ASSERT_EQ(symlink(folder.Path("root-only/native").c_str(),
                      folder.Path("runtime/pulse/native").c_str()),
              0);
    // lchown changes the link itself; chown would follow it to a socket that does not exist yet.
    ASSERT_EQ(lchown(folder.Path("runtime/pulse/native").c_str(), uid, account->gid), 0);

    enum class Lookup { Direct, Logind };
    struct Case {
        const char* name;
        std::string socket;
        mode_t mode;
        std::vector<std::string> environment;
        Lookup lookup;
    } const cases[] = {
        {"the runtime folder's link, without logind",
         folder.Path("root-only/native"),
         0777,
         {"XDG_RUNTIME_DIR=" + folder.Path("runtime")},
         Lookup::Direct},
        {"PULSE_SERVER of logind's session",
         folder.Path("root-only/native"),
         0777,
         {"PULSE_SERVER=unix:" + folder.Path("root-only/native")},
         Lookup::Logind},
        {"PULSE_SERVER naming root's own socket",
         folder.Path("root-socket"),
         0600,
         {"PULSE_SERVER=unix:" + folder.Path("root-socket")},
         Lookup::Direct},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Processes::SessionUser> user;
        if (c.lookup == Lookup::Logind) {
            // Cuts off the 13 characters of "PULSE_SERVER=", so a Logind case must list that
            // variable first.
            user = UserThroughLogind(*account, c.environment.front().substr(13));
        } else {
            user = Processes::DescribeUser(uid, c.environment);
        }
        ASSERT_TRUE(user);
        // The first two cases share a path, and bind fails where a file already exists.
        unlink(c.socket.c_str());
        FirstPacketListener listener(c.socket);
        // The listener opens its socket to everybody, so the case's own mode is set afterwards.
        // The check also fails when bind left no file.
        ASSERT_EQ(chmod(c.socket.c_str(), c.mode), 0);
        connect(*user);
        // Joins the listener's thread, which takes up to 2 seconds when nobody connects.
        const std::optional<uid_t> client = listener.ClientUid();
        // The message is built only when the comparison fails, which is when client holds a value
        // to show.
        EXPECT_EQ(client, std::nullopt) << "a client connected as " << *client;
    }
}

}  // namespace Vorn::Testing
