// Whose desktop this is, as logind on a private system bus tells it: every caller of the process
// asks, so logind is asked once and its answer kept until logind tells of a change, and a logind
// that does not answer is not asked again on every question.
#include "vorn/system/desktop_session.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "vorn/logind_rig/logind_mock_rig.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/scoped_variable.h"
#include "vorn/test_support/silent_socket.h"

namespace {

using Vorn::Testing::Eventually;
using Vorn::Testing::LogindMockRig;
using Session = LogindMockRig::Session;

uid_t UidOf(const char* name) {
    const passwd* entry = getpwnam(name);
    return entry ? entry->pw_uid : 0;
}

std::optional<uint32_t> DesktopUser() {
    const auto session = Vorn::FindDesktopSession();
    return session ? std::optional<uint32_t>(session->userId) : std::nullopt;
}

// Each question after the first is answered from what logind said, until logind tells that seat0's
// active session, that session's type or logind itself changed: then the new answer is seen.
TEST(DesktopSession, LogindIsAskedOnceUntilItTellsOfAChange) {
    const uid_t ann = UidOf("nobody");
    const uid_t bob = UidOf("daemon");
    ASSERT_NE(ann, 0u);
    ASSERT_NE(bob, 0u);
    struct Case {
        const char* label;
        Session before;
        std::optional<uint32_t> userBefore;
        std::function<bool(LogindMockRig&)> change;
        // Reads of seat0's ActiveSession when the new answer is seen; not counted for a logind
        // started again, whose leaving and coming may be seen apart.
        std::optional<std::size_t> readsAfter;
    } const cases[] = {
        {"another graphical session becomes seat0's active one",
         {"2", "seat0", ann, "x11"},
         ann,
         [bob](LogindMockRig& logind) {
             return logind.AddSession({"3", "seat0", static_cast<uint32_t>(bob), "wayland"});
         },
         2},
        {"seat0's session turns from a text console to a graphical one",
         {"4", "seat0", bob, "tty"},
         std::nullopt,
         [](LogindMockRig& logind) { return logind.SetSessionType("4", "x11"); },
         2},
        {"logind starts again with another user's session",
         {"2", "seat0", ann, "x11"},
         ann,
         [bob](LogindMockRig& logind) {
             return logind.Restart() &&
                    logind.AddSession({"5", "seat0", static_cast<uint32_t>(bob), "x11"});
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LogindMockRig logind;
        ASSERT_TRUE(logind.Running()) << logind.Problem();
        ASSERT_TRUE(logind.AddSession(c.before)) << logind.Problem();
        for (int question = 0; question < 5; ++question) {
            EXPECT_EQ(DesktopUser(), c.userBefore);
        }
        EXPECT_EQ(logind.ActiveSessionReads(), 1u);

        ASSERT_TRUE(c.change(logind)) << logind.Problem();
        EXPECT_TRUE(Eventually([&] { return DesktopUser() == std::optional<uint32_t>(bob); }));
        EXPECT_EQ(DesktopUser(), std::optional<uint32_t>(bob));
        if (c.readsAfter) {
            EXPECT_EQ(logind.ActiveSessionReads(), *c.readsAfter);
        }
    }
}

// logind on a private bus with ann's graphical session on seat0, its answer already taken.
class AnsweredLogind : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(ann_, 0u);
        ASSERT_NE(bob_, 0u);
        ASSERT_TRUE(logind_.Running()) << logind_.Problem();
        ASSERT_TRUE(logind_.AddSession({"2", "seat0", ann_, "x11"})) << logind_.Problem();
        ASSERT_EQ(DesktopUser(), std::optional<uint32_t>(ann_));
    }

    const uid_t ann_ = UidOf("nobody");
    const uid_t bob_ = UidOf("daemon");
    LogindMockRig logind_;
};

// A logind that falls silent after telling of a change is asked once, however many questions come
// meanwhile (each finding no answer, no user being named), and its answer, however late, is taken
// at the next question.
TEST_F(AnsweredLogind, ALateAnswerIsTakenAtTheNextQuestion) {
    ASSERT_TRUE(logind_.AddSession({"3", "seat0", bob_, "x11"})) << logind_.Problem();
    logind_.Freeze();
    for (int question = 0; question < 3; ++question) {
        EXPECT_EQ(DesktopUser(), std::nullopt);
    }
    ASSERT_TRUE(logind_.Thaw());
    EXPECT_EQ(DesktopUser(), std::optional<uint32_t>(bob_));
    EXPECT_EQ(logind_.ActiveSessionReads(), 2u);
}

// Only logind's own signals, and the bus's about logind, void its answer: the same signals sent by
// another connection (a program of any account may address one to the service's) are no change.
TEST_F(AnsweredLogind, SignalsOfAnotherConnectionAreNotTakenForLoginds) {
    for (int round = 0; round < 10; ++round) {
        ASSERT_GT(logind_.ImpersonateLogind(), 0u) << logind_.Problem();
        EXPECT_EQ(DesktopUser(), std::optional<uint32_t>(ann_));
    }
    EXPECT_EQ(logind_.ActiveSessionReads(), 1u);

    ASSERT_TRUE(logind_.AddSession({"3", "seat0", bob_, "x11"})) << logind_.Problem();
    EXPECT_TRUE(Eventually([&] { return DesktopUser() == std::optional<uint32_t>(bob_); }));
    EXPECT_EQ(logind_.ActiveSessionReads(), 2u);
}

// The session of seat0 comes with its number and the process logind made it for.
TEST(DesktopSession, NamesTheSessionAndItsLeader) {
    const uid_t ann = UidOf("nobody");
    LogindMockRig logind;
    ASSERT_TRUE(logind.Running()) << logind.Problem();
    ASSERT_TRUE(logind.AddSession({"7", "seat0", ann, "x11", 4242})) << logind.Problem();
    const auto session = Vorn::FindDesktopSession();
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(session->userId, ann);
    EXPECT_EQ(session->source, Vorn::DesktopSession::Source::SeatZero);
    EXPECT_EQ(session->sessionId, 7u);
    EXPECT_EQ(session->leader, 4242u);
}

// A stopped logind, or a system bus that takes the connection and never speaks.
class Silence {
public:
    virtual ~Silence() = default;
    virtual bool Running() const = 0;
    // How many times logind was asked (the stopped one), or the bus was connected to.
    virtual std::size_t Attempts() = 0;
};

class StoppedLogind : public Silence {
public:
    StoppedLogind() {
        if (logind_.Running()) {
            logind_.AddSession({"2", "seat0", UidOf("daemon"), "x11"});
            logind_.Freeze();
        }
    }
    bool Running() const override { return logind_.Running(); }
    std::size_t Attempts() override {
        EXPECT_TRUE(logind_.Thaw());
        return logind_.ActiveSessionReads();
    }

private:
    LogindMockRig logind_;
};

class SilentBus : public Silence {
public:
    bool Running() const override { return !bus_.Path().empty(); }
    std::size_t Attempts() override { return bus_.Connections(); }

private:
    Vorn::Testing::SilentSocket bus_;
    Vorn::Testing::ScopedVariable address_{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + bus_.Path()};
};

// Where logind does not answer within its bound, the account VORN_SESSION_UID names is the
// desktop's user, and logind is not asked again on each question (each one would wait the bound).
TEST(DesktopSession, TheNamedUserStandsWhileLogindDoesNotAnswer) {
    const uid_t named = UidOf("nobody");
    ASSERT_NE(named, 0u);
    struct Case {
        const char* label;
        std::function<std::unique_ptr<Silence>()> make;
    } const cases[] = {
        {"logind stopped", [] { return std::make_unique<StoppedLogind>(); }},
        {"a bus that never speaks", [] { return std::make_unique<SilentBus>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto silence = c.make();
        ASSERT_TRUE(silence->Running());
        {
            const Vorn::Testing::ScopedVariable namedUser("VORN_SESSION_UID",
                                                          std::to_string(named));
            for (int question = 0; question < 3; ++question) {
                const auto session = Vorn::FindDesktopSession();
                ASSERT_TRUE(session.has_value());
                EXPECT_EQ(session->userId, named);
                EXPECT_EQ(session->source, Vorn::DesktopSession::Source::Named);
            }
        }
        EXPECT_EQ(silence->Attempts(), 1u);
    }
}

}  // namespace
