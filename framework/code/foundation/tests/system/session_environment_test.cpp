#include "system/impl/session_environment.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "system/impl/user_account.h"
#include "temp_tree.h"
#include "vorn/system/environment.h"
#include "vorn/system/session_info.h"
#include "vorn/test_support/scoped_variable.h"

namespace {

using Vorn::DesktopSession;
using Vorn::SessionInfo;

// A fake /proc with processes of this user in sessions 7 and 9, and one of another user.
class SessionFixture : public ::testing::Test {
protected:
    SessionFixture() : uid(::getuid()) {
        AddProcess(50, uid, 9, std::string("RUNMODE=other-session") + '\0');
        AddProcess(90, uid, 7, "");  // a process whose environment is empty, as a kernel thread's
        AddProcess(100, uid, 7,
                   std::string("runmode=dev") + '\0' + "HOME=/home/session" + '\0' +
                       "BIG=" + std::string(1 << 20, 'v') + '\0');
        AddProcess(120, uid + 1, 7, std::string("RUNMODE=stranger") + '\0');
        tree.Write("proc/self/status", "Uid:\t0\t0\t0\t0\n");
    }
    void AddProcess(int pid, uint32_t owner, uint32_t session, const std::string& environment) {
        const std::string folder = "proc/" + std::to_string(pid) + "/";
        tree.Write(folder + "status", "Name:\tx\nUid:\t" + std::to_string(owner) + "\t0\t0\t0\n");
        tree.Write(folder + "sessionid", std::to_string(session));
        tree.Write(folder + "environ", environment);
    }
    static DesktopSession Session(uint32_t id, uint32_t user) {
        return DesktopSession{user, DesktopSession::Source::SeatZero, id};
    }
    std::optional<std::string> Lookup(const std::string& name, uint32_t activeId = 7) {
        return Vorn::Linux::LookupSessionVariable(name, Session(activeId, uid), tree.Path("proc"));
    }

    TempTree tree;
    uint32_t uid;
};

TEST_F(SessionFixture, ReadsTheActiveSessionsEnvironment) {
    EXPECT_EQ(Lookup("RUNMODE"), "dev");
    EXPECT_EQ(Lookup("big")->size(), 1u << 20);
    EXPECT_EQ(Lookup("APPDATA"), "/home/session/.config");
    EXPECT_FALSE(Lookup("NOT_SET").has_value());
}

TEST_F(SessionFixture, FallsBackToAnyProcessOfTheUser) {
    EXPECT_EQ(Lookup("RUNMODE", 11), "other-session");
}

// A fake /proc as the kernel shows it: each process with its real user, parent, audit session,
// start time (clock ticks after boot) and environment.
class ProcTree {
public:
    void Add(int pid, uint32_t owner, int parent, uint32_t session, uint64_t started,
             const std::string& environment) {
        const std::string folder = "proc/" + std::to_string(pid) + "/";
        tree.Write(folder + "status", "Name:\tx\nUid:\t" + std::to_string(owner) + "\t0\t0\t0\n");
        // A name with a blank and a parenthesis in it, as a program may choose.
        std::string stat = std::to_string(pid) + " (a) b) S " + std::to_string(parent);
        for (int field = 0; field < 17; ++field) {
            stat += " 0";
        }
        tree.Write(folder + "stat", stat + " " + std::to_string(started) + " 0 0\n");
        tree.Write(folder + "sessionid", std::to_string(session));
        tree.Write(folder + "environ", environment);
    }
    std::string Proc() const { return tree.Path("proc"); }

private:
    TempTree tree;
};

std::string Entry(const std::string& text) {
    return text + '\0';
}

// The session's environment is its leader's when the leader runs as the user. A display
// manager's leader runs as root and starts the user's session, whose first process then tells.
// Otherwise the user's process in the session that started first counts, not the lowest id, which
// once the ids wrapped around is a process started last.
TEST(SessionEnvironment, IsTheLeadersElseOfTheProcessNearestToIt) {
    const uint32_t user = 1000, root = 0, other = 1001;
    ProcTree proc;
    proc.Add(20, user, 1, 7, 900, Entry("FROM=newest, with the lowest id"));
    proc.Add(250, root, 1, 7, 400, Entry("FROM=display manager"));
    proc.Add(260, user, 250, 7, 700, Entry("FROM=started by the display manager"));
    proc.Add(270, user, 1, 9, 100, Entry("FROM=another session"));
    proc.Add(300, user, 1, 7, 500, Entry("FROM=oldest in the session") + Entry("DISPLAY=:0"));
    proc.Add(310, other, 1, 7, 50, Entry("FROM=another user"));
    proc.Add(320, user, 1, 7, 450, "");  // nothing to read, as of a kernel thread
    proc.Add(330, user, 1, 7, 850, Entry("FROM=leader") + Entry("=no name") + Entry("no value"));
    struct Case {
        const char* what;
        uint32_t session;
        uint32_t leader;
        std::vector<std::string> expected;
    } const cases[] = {
        {"the leader runs as the user", 7, 330, {"FROM=leader"}},
        {"a display manager's leader", 7, 250, {"FROM=started by the display manager"}},
        {"no leader", 7, 0, {"FROM=oldest in the session", "DISPLAY=:0"}},
        {"the leader ended", 7, 999, {"FROM=oldest in the session", "DISPLAY=:0"}},
        {"the leader's id is another user's", 7, 310, {"FROM=oldest in the session", "DISPLAY=:0"}},
        {"the leader's environment is empty", 7, 320, {"FROM=oldest in the session", "DISPLAY=:0"}},
        {"no process of the user in the session", 11, 0, {"FROM=another session"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DesktopSession session{user, DesktopSession::Source::SeatZero, c.session, c.leader};
        EXPECT_EQ(Vorn::Linux::SessionEnvironment(session, proc.Proc()), c.expected);
    }
    const DesktopSession stranger{2000, DesktopSession::Source::SeatZero, 7, 330};
    EXPECT_FALSE(Vorn::Linux::SessionEnvironment(stranger, proc.Proc()));
}

// Where the kernel keeps no audit sessions, no process is in logind's session by its number
// (logind names such sessions "c1", ...; the audit session reads 4294967295): the user's process
// that a display manager's leader started is still the session's, not the user's oldest process
// elsewhere, as the user's sound server that the user's service manager started before the login.
TEST(SessionEnvironment, IsOfTheProcessTheLeaderStartedWithoutAuditSessions) {
    const uint32_t user = 1000, root = 0, none = 4294967295u;
    ProcTree proc;
    proc.Add(40, user, 1, none, 100, Entry("FROM=the user's sound server"));
    proc.Add(250, root, 1, none, 400, Entry("FROM=display manager"));
    proc.Add(260, user, 250, none, 700, Entry("FROM=started by the display manager"));
    for (const char* name : {"2", "c1"}) {
        SCOPED_TRACE(name);
        const DesktopSession session{user, DesktopSession::Source::SeatZero,
                                     SessionInfo::IdOfLogindSession(name), 250};
        EXPECT_EQ(Vorn::Linux::SessionEnvironment(session, proc.Proc()),
                  std::vector<std::string>{"FROM=started by the display manager"});
    }
}

// The environment of the user VORN_SESSION_UID names, sorted.
std::vector<std::string> NamedUsersEnvironment(uint32_t uid, const std::string& runtimeRoot) {
    const DesktopSession named{uid, DesktopSession::Source::Named};
    auto environment = Vorn::Linux::SessionEnvironment(named, "/proc", runtimeRoot);
    EXPECT_TRUE(environment);
    std::vector<std::string> sorted = environment.value_or(std::vector<std::string>());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// For the account VORN_SESSION_UID names, the session's environment is that user's: the account's
// home folder, names and shell, and of this program's own variables only the desktop's (the
// display it was handed, the X authority, the sound server, the language); none of its settings,
// the loader's, sudo's, root's mail, its folder, or a runtime folder and bus that are not the
// user's.
TEST(SessionEnvironment, OfTheNamedUserHoldsOfThisProgramsVariablesOnlyTheDesktops) {
    using Vorn::Testing::ScopedVariable;
    const uint32_t uid = getuid();
    const auto account = Vorn::Linux::FindUserAccount(uid);
    ASSERT_TRUE(account);
    const ScopedVariable own[] = {
        {"VORN_REGISTRY_DIR", "/srv/registry"},
        {"VORN_EVENTLOG_FILE", "/srv/events.log"},
        {"VORN_SESSION_UID", std::to_string(uid)},
        {"LD_LIBRARY_PATH", "/opt/service/lib"},
        {"SUDO_USER", "ann"},
        {"SUDO_COMMAND", "/opt/service/run"},
        {"MAIL", "/var/mail/root"},
        {"PWD", "/srv/service"},
        {"HOME", "/srv/service-home"},
        {"USER", "service"},
        {"SHELL", "/opt/service/shell"},
        {"PATH", "/opt/service/bin:/usr/bin"},
        {"XDG_RUNTIME_DIR", "/run/user/4242"},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/4242/bus"},
        {"DISPLAY", ":5"},
        {"XAUTHORITY", "/home/ann/.Xauthority"},
        {"PULSE_SERVER", "unix:/run/sound/native"},
        {"PULSE_COOKIE", "/home/ann/.config/pulse/cookie"},
        {"XCURSOR_PATH", "/home/ann/.icons:/usr/share/icons"},
        {"XCURSOR_THEME", "Adwaita"},
        {"XCURSOR_SIZE", "48"},
        {"LANG", "zh_CN.UTF-8"},
    };
    std::vector<std::string> desktops = {"XAUTHORITY=/home/ann/.Xauthority",
                                         "PULSE_SERVER=unix:/run/sound/native",
                                         "PULSE_COOKIE=/home/ann/.config/pulse/cookie",
                                         "XCURSOR_PATH=/home/ann/.icons:/usr/share/icons",
                                         "XCURSOR_THEME=Adwaita",
                                         "XCURSOR_SIZE=48",
                                         "LANG=zh_CN.UTF-8",
                                         "HOME=" + account->home,
                                         "USER=" + account->name,
                                         "LOGNAME=" + account->name,
                                         "SHELL=" + account->shell};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (text.rfind("LC_", 0) == 0 || text.rfind("LANGUAGE=", 0) == 0) {
            desktops.push_back(text);  // the caller's language, whatever it is
        }
    }
    struct Case {
        const char* what;
        std::optional<std::string> handed;  // VORN_DESKTOP_DISPLAY
        std::optional<std::string> display;
    } const cases[] = {
        {"no display handed over", std::nullopt, ":5"},
        {"a display handed over", ":6", ":6"},
        {"no desktop at all", "", std::nullopt},
    };
    TempTree noRuntimeFolders;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedVariable handed = c.handed
                                          ? ScopedVariable("VORN_DESKTOP_DISPLAY", *c.handed)
                                          : ScopedVariable("VORN_DESKTOP_DISPLAY", std::nullopt);
        std::vector<std::string> expected = desktops;
        if (c.display) {
            expected.push_back("DISPLAY=" + *c.display);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(NamedUsersEnvironment(uid, noRuntimeFolders.Root()), expected);
    }
}

// A socket file at `path`, as a session bus has.
bool MakeSocketFile(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool made =
        fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return made;
}

// The user's runtime folder and session bus are the named user's where the user has them: a
// folder of the user's own (no link to one, none of another account's), with a socket of the
// user's own as the bus.
TEST(SessionEnvironment, OfTheNamedUserHasTheUsersOwnRuntimeFolderAndBus) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another account needs root";
    }
    const uint32_t uid = getuid(), other = uid + 4242;
    const auto giveAway = [other](const std::string& path) {
        ASSERT_EQ(lchown(path.c_str(), other, other), 0);
    };
    struct Case {
        const char* what;
        std::function<void(const TempTree& root, const std::string& folder)> make;
        bool runtime;
        bool bus;
    } const cases[] = {
        {"the user's folder and bus",
         [](const TempTree&, const std::string& folder) {
             ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
             ASSERT_TRUE(MakeSocketFile(folder + "/bus"));
         },
         true, true},
        {"the user's folder without a bus",
         [](const TempTree&, const std::string& folder) {
             ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
         },
         true, false},
        {"a bus that is no socket",
         [](const TempTree& root, const std::string& folder) {
             ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
             root.Write(std::to_string(getuid()) + "/bus", "");
         },
         true, false},
        {"another account's bus",
         [&](const TempTree&, const std::string& folder) {
             ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
             ASSERT_TRUE(MakeSocketFile(folder + "/bus"));
             giveAway(folder + "/bus");
         },
         true, false},
        {"another account's folder",
         [&](const TempTree&, const std::string& folder) {
             ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
             ASSERT_TRUE(MakeSocketFile(folder + "/bus"));
             giveAway(folder);
         },
         false, false},
        {"a link to a folder of the user's",
         [](const TempTree& root, const std::string& folder) {
             root.MakeFolders("elsewhere");
             ASSERT_TRUE(MakeSocketFile(root.Path("elsewhere/bus")));
             ASSERT_EQ(symlink(root.Path("elsewhere").c_str(), folder.c_str()), 0);
         },
         false, false},
        {"no folder", [](const TempTree&, const std::string&) {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempTree root;
        const std::string folder = root.Path(std::to_string(uid));
        c.make(root, folder);
        const auto environment = NamedUsersEnvironment(uid, root.Root());
        const auto has = [&environment](const std::string& entry) {
            return std::find(environment.begin(), environment.end(), entry) != environment.end();
        };
        EXPECT_EQ(has("XDG_RUNTIME_DIR=" + folder), c.runtime);
        EXPECT_EQ(has("DBUS_SESSION_BUS_ADDRESS=unix:path=" + folder + "/bus"), c.bus);
        EXPECT_EQ(std::count_if(environment.begin(), environment.end(),
                                [](const std::string& entry) {
                                    return entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 ||
                                           entry.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0;
                                }),
                  int(c.runtime) + int(c.bus));
    }
}

TEST_F(SessionFixture, NobodyLoggedOnGivesNothing) {
    EXPECT_FALSE(Vorn::Linux::LookupSessionVariable("RUNMODE", std::nullopt, tree.Path("proc")));
    EXPECT_FALSE(Vorn::Linux::LookupSessionVariable("RUNMODE", Session(7, SessionInfo::kNoUser),
                                                    tree.Path("proc")));
}

TEST_F(SessionFixture, UnreadableSessionStillDerivesFromTheUsersHome) {
    auto account = Vorn::Linux::FindUserAccount(uid);
    ASSERT_TRUE(account.has_value());
    EXPECT_EQ(Vorn::Linux::LookupSessionVariable("USERPROFILE", Session(7, uid), tree.Path("none")),
              account->home);
    EXPECT_FALSE(Vorn::Linux::LookupSessionVariable("RUNMODE", Session(7, uid), tree.Path("none")));
}

// In a death test's own process, whose environment it changes: a program that started inside the
// desktop's session (the user VORN_SESSION_UID names) keeps the session's environment as it came,
// for the session's programs and the lookups of the user's variables, whatever it points its own
// libraries at later (the sound client's cookie, the X authority's private copy).
[[noreturn]] void KeepThenPointElsewhere() {
    setenv("XAUTHORITY", "/home/ann/.Xauthority", 1);
    unsetenv("PULSE_CLIENTCONFIG");
    const std::vector<std::string> started = Vorn::Environment::StartingEnvironment();
    Vorn::Environment::KeepStartingEnvironment();
    setenv("XAUTHORITY", "/proc/1/fd/3", 1);
    setenv("PULSE_CLIENTCONFIG", "/etc/pulse/client.conf", 1);
    Vorn::Environment::KeepStartingEnvironment();  // kept once: the first is the session's

    DesktopSession named;
    named.userId = getuid();
    named.source = DesktopSession::Source::Named;
    const bool keptWhole = Vorn::Environment::StartingEnvironment() == started;
    const bool lookupKept =
        Vorn::Linux::LookupSessionVariable("XAUTHORITY", named) == "/home/ann/.Xauthority" &&
        !Vorn::Linux::LookupSessionVariable("PULSE_CLIENTCONFIG", named).has_value();
    std::_Exit(keptWhole && lookupKept ? 0 : 1);
}

TEST(StartingEnvironment, IsTheNamedUsersForGoodOnceKept) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(KeepThenPointElsewhere(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
