/*
 * Checks the session queries against a made-up session list. FakeSessions replaces the system's
 * list for the length of a scope, and the static queries of WinSession then choose from it by
 * state and by station name. Some details, such as the user name, depend on the list as well as on
 * the record a WinSession holds. The expected domain is the name of this host.
 */
#include "vorn/extras/system/win_session.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>

#include "system/session_source.h"
#include "vorn/system/session_info.h"

namespace {

using Vorn::SessionInfo;
using Vorn::WinSession;

// Plain, copyable values for one SessionInfo, in the order its constructor takes them.
struct FakeSession {
    uint32_t id;
    uint32_t state;
    const char* station;
    uint32_t user;
    int64_t logonTime;
};

// Lists these sessions in place of the system's while it lives.
class FakeSessions {
public:
    explicit FakeSessions(std::vector<FakeSession> sessions)
        : scope_([sessions] {
              // The list owns its entries through unique_ptr and is handed to the caller, so each
              // call builds a new one from the captured copy of the values.
              Vorn::Linux::SessionList list;
              for (const FakeSession& s : sessions) {
                  list.push_back(
                      std::make_unique<SessionInfo>(s.id, s.state, s.station, s.user, s.logonTime));
              }
              return list;
          }) {}

private:
    Vorn::Linux::ScopedSessionSource scope_;
};

std::string HostName() {
    // One byte more than gethostname may fill, all zero at first, so the name is terminated even
    // if it is cut short.
    char name[HOST_NAME_MAX + 1] = {};
    ::gethostname(name, sizeof(name) - 1);
    return name;
}

TEST(WinSessionTest, ListsSessionsAndFindsTheActiveConsoleSession) {
    // Session 0 is on the console seat but not active, 1 is both, and 5 is active on a
    // pseudo-terminal with no known user. Only 1 can be the active console session.
    FakeSessions fake({{0, SessionInfo::Disconnected, "seat0", 0, 0},
                       {1, SessionInfo::Active, "seat0", 0, 17000000000000000},
                       {5, SessionInfo::Active, "pts/3", SessionInfo::kNoUser, 0}});
    EXPECT_EQ(WinSession::GetSessionIds(), (std::vector<uint32_t>{0, 1, 5}));
    EXPECT_EQ(WinSession::GetActiveSessionIds(), (std::vector<uint32_t>{1, 5}));
    const auto active = WinSession::GetActiveSessions();
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(active[0].GetId(), 1u);
    EXPECT_EQ(active[0].GetName(), "seat0");
    // User id 0 is root, so the expected name holds without a test account.
    EXPECT_EQ(active[0].GetUserName(), "root");
    EXPECT_EQ(active[0].GetDomain(), HostName());
    EXPECT_EQ(active[0].GetLogonTime(), 17000000000000000);
    EXPECT_EQ(active[0].GetConnectTime(), 17000000000000000);
    // A session whose user is unknown has nothing to tell.
    EXPECT_EQ(active[1].GetUserName(), "");
    EXPECT_EQ(active[1].GetDomain(), "");
    EXPECT_EQ(active[1].GetLogonTime(), 0);

    auto console = WinSession::GetActiveConsoleSession();
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->GetId(), 1u);
    EXPECT_TRUE(WinSession::HasActiveSession());
}

TEST(WinSessionTest, FindsTheConsoleOnAVirtualTerminalOrNowhere) {
    // An active session counts as the console on "seat0", on "console" or on "tty" with a number.
    // "pts/1" and "ttyS0x" do not count, nor does "seat0" while it is disconnected.
    const struct {
        std::vector<FakeSession> sessions;
        uint32_t console;  // UINT32_MAX: none
    } cases[] = {
        {{{3, SessionInfo::Active, "pts/1", 0, 0}, {4, SessionInfo::Active, "tty2", 0, 0}}, 4},
        {{{3, SessionInfo::Active, "console", 0, 0}}, 3},
        {{{3, SessionInfo::Active, "pts/1", 0, 0}, {4, SessionInfo::Active, "ttyS0x", 0, 0}},
         UINT32_MAX},
        {{{3, SessionInfo::Disconnected, "seat0", 0, 0}}, UINT32_MAX},
        {{}, UINT32_MAX},
    };
    for (const auto& c : cases) {
        // Ends with each round, so one replacement is gone before the next is made.
        FakeSessions fake(c.sessions);
        auto console = WinSession::GetActiveConsoleSession();
        EXPECT_EQ(console ? console->GetId() : UINT32_MAX, c.console);
    }
    FakeSessions none({{2, SessionInfo::Disconnected, "seat0", 0, 0}});
    EXPECT_FALSE(WinSession::HasActiveSession());
}

TEST(WinSessionTest, CopiesAndMovesItsRecord) {
    // Without a record the getters give fixed answers: the highest id, the state Down, empty text
    // and time 0. Copying such a session must cope with the missing record.
    WinSession empty;
    WinSession copyOfEmpty(empty);
    EXPECT_FALSE(copyOfEmpty.HasRecord());
    EXPECT_EQ(copyOfEmpty.GetId(), UINT32_MAX);
    EXPECT_EQ(copyOfEmpty.GetState(), static_cast<uint32_t>(SessionInfo::Down));
    EXPECT_EQ(copyOfEmpty.GetUserName(), "");
    EXPECT_EQ(copyOfEmpty.GetLogonTime(), 0);

    // Id and name come straight from this record. The user name needs the session to be listed
    // still, which is why it is empty at the end.
    auto record = std::make_unique<WinSession::Record>();
    record->id = 9;
    record->state = SessionInfo::Active;
    record->name = "pts/4";
    WinSession original(std::move(record));
    // The copy does not depend on the original, which gives its record away to the moved session
    // below.
    WinSession copy(original);
    EXPECT_EQ(copy.GetId(), 9u);
    EXPECT_EQ(copy.GetName(), "pts/4");
    WinSession moved(std::move(original));
    EXPECT_EQ(moved.GetId(), 9u);
    EXPECT_FALSE(
        original.HasRecord());  // NOLINT(bugprone-use-after-move): a moved-from one is empty
    // A session that is no longer listed has nothing to tell.
    FakeSessions gone({});
    EXPECT_EQ(copy.GetUserName(), "");
}

}  // namespace
