// The cookie each display connection brings: the one its session's authority file holds for the
// server it reaches, read with the session user's rights, and handed to the X library for that
// connection alone, so that no other user's connection, opened meanwhile, changes it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "desktop_rig/rig_process.h"
#include "vorn/desktop/x_connection.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/fifo_release.h"
#include "vorn/test_support/scoped_variable.h"
#include "vorn/test_support/scripted_display.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/throwaway_account.h"

namespace {

using namespace std::chrono_literals;
using Vorn::Desktop::DisplayTarget;
using Vorn::Desktop::XConnection;
using Vorn::Testing::ScriptedDisplay;

constexpr const char* kCookieName = "MIT-MAGIC-COOKIE-1";

// A cookie's 16 bytes, and the same as xauth writes them.
struct Cookie {
    std::string hex;
    std::string Bytes() const {
        std::string bytes;
        for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
            bytes.push_back(static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16)));
        }
        return bytes;
    }
};

const Cookie kFirstUsers{"00112233445566778899aabbccddeeff"};
const Cookie kNextUsers{"ffeeddccbbaa99887766554433221100"};
const Cookie kProgramsOwn{"0f1e2d3c4b5a69788796a5b4c3d2e1f0"};

// Adds an entry for `display` (":N": this machine's display N, as reached over the loopback
// address too) to the authority file.
void AddCookie(const std::string& file, const std::string& display, const Cookie& cookie) {
    ASSERT_EQ(std::system(("xauth -q -f " + file + " add " + display + " . " + cookie.hex).c_str()),
              0);
}

// The cookie the server was brought by the last connection setup it read; empty for none.
std::string LastCookie(ScriptedDisplay& server) {
    const auto brought = server.Authorizations();
    if (brought.empty() || brought.back().name != kCookieName) {
        return "";
    }
    return brought.back().data;
}

// ":N" for a scripted display's "127.0.0.1:N": the authority entry the X library and this
// program choose for the loopback address is this machine's.
std::string LocalName(const std::string& loopbackName) {
    return loopbackName.substr(loopbackName.find(':'));
}

// Two desktop users in turn, each with an authority file of their own, or the program's own
// files for both.
class DisplayCookies : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_EQ(chmod(folder_.Root().c_str(), 0755), 0);
        if (!GetParam()) {
            return;
        }
        std::string whyNot;
        first_ = Vorn::Testing::ThrowawayAccount::Create(whyNot);
        next_ = first_ ? Vorn::Testing::ThrowawayAccount::Create(whyNot) : nullptr;
        if (!next_) {
            GTEST_SKIP() << "no throwaway accounts: " << whyNot;
        }
    }

    // The authority file of the first or the next user, readable by that user alone.
    std::string UsersFile(const std::string& name, bool first) {
        const std::string file = folder_.Path(name);
        const auto& account = first ? first_ : next_;
        if (account) {
            EXPECT_EQ(chown(file.c_str(), account->Uid(), account->Gid()), 0);
            EXPECT_EQ(chmod(file.c_str(), 0600), 0);
        }
        return file;
    }
    DisplayTarget Target(const std::string& display, const std::string& file, bool first) {
        const auto& account = first ? first_ : next_;
        return {display, file, account ? std::optional<uint32_t>(account->Uid()) : std::nullopt};
    }

    Vorn::Testing::TempFolder folder_{"vorn-display-cookies"};
    std::unique_ptr<Vorn::Testing::ThrowawayAccount> first_, next_;
};

// The first user's display answers its greeting late; meanwhile the next user's display, of the
// same number on the local socket, is opened with the next user's cookie. The first user's server
// is brought the first user's cookie, never the next user's.
TEST_P(DisplayCookies, EachUsersCookieGoesOnlyToThatUsersServerWhenBothAreOpenedAtOnce) {
    const std::string serverFile = folder_.Path("next-server");
    AddCookie(serverFile, ":0", kNextUsers);
    DesktopRig::XvfbServer nextServer("640x480x24", {"-auth", serverFile});
    if (!nextServer.Running()) {
        GTEST_SKIP() << "no private X server: " << nextServer.Problem();
    }
    const int number = std::stoi(nextServer.Display().substr(1));
    ScriptedDisplay firstServer({false, 0, true, number});
    if (firstServer.Name().empty()) {
        GTEST_SKIP() << "the port of display " << number << " is taken";
    }
    AddCookie(folder_.Path("first"), nextServer.Display(), kFirstUsers);
    AddCookie(folder_.Path("next"), nextServer.Display(), kNextUsers);
    const DisplayTarget first = Target(firstServer.Name(), UsersFile("first", true), true);
    const DisplayTarget next = Target(nextServer.Display(), UsersFile("next", false), false);

    auto firstOpened = std::async(std::launch::async, [&] { return XConnection::Open(first); });
    ASSERT_TRUE(Vorn::Testing::Eventually([&] { return firstServer.Connections() >= 1; }));
    EXPECT_NE(XConnection::Open(next), nullptr);
    firstServer.Release();
    ASSERT_TRUE(Vorn::Testing::Eventually(
        [&] { return firstOpened.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(firstOpened.get(), nullptr);  // the scripted server refuses every setup

    EXPECT_EQ(LastCookie(firstServer), kFirstUsers.Bytes());
    for (const auto& brought : firstServer.Authorizations()) {
        EXPECT_NE(brought.data, kNextUsers.Bytes());
    }
}

INSTANTIATE_TEST_SUITE_P(Owners, DisplayCookies, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "TwoAccounts" : "ProgramsOwnFiles";
                         });

// A session of an account of its own, whose authority files lie in a folder beside one of
// root's, and a display that records what each connection brings.
class SessionAuthorityTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (server_.Name().empty()) {
            GTEST_SKIP() << "no loopback port for a display";
        }
        std::string whyNot;
        account_ = Vorn::Testing::ThrowawayAccount::Create(whyNot);
        if (!account_) {
            GTEST_SKIP() << whyNot;
        }
        ASSERT_EQ(chmod(folder_.Root().c_str(), 0755), 0);
    }

    // The cookie a connection of the session's user brings with `file` as the authority file.
    std::string ConnectWith(const std::string& file) {
        XConnection::Open({server_.Name(), file, account_->Uid()});
        return LastCookie(server_);
    }

    ScriptedDisplay server_{{}};
    std::unique_ptr<Vorn::Testing::ThrowawayAccount> account_;
    Vorn::Testing::TempFolder folder_{"vorn-x-authority"};
};

// Only what the session's user may read is sent, and without an entry for the display nothing
// is: neither the program's own cookie nor another file's.
TEST_F(SessionAuthorityTest, AConnectionBringsOnlyACookieTheSessionsUserMayRead) {
    const std::string display = LocalName(server_.Name());
    AddCookie(folder_.Path("users"), display, kFirstUsers);
    ASSERT_EQ(chown(folder_.Path("users").c_str(), account_->Uid(), account_->Gid()), 0);
    AddCookie(folder_.Path("other-display"), display + "1", kFirstUsers);
    ASSERT_EQ(chmod(folder_.Path("other-display").c_str(), 0644), 0);
    AddCookie(folder_.Path("roots"), display, kProgramsOwn);
    ASSERT_EQ(chmod(folder_.Path("roots").c_str(), 0600), 0);
    folder_.Link(folder_.Path("roots"), "link-to-roots");
    // The program's own authority file has an entry for the display too.
    const Vorn::Testing::ScopedVariable own("XAUTHORITY", folder_.Path("roots"));
    struct Case {
        const char* file;
        std::string brought;
    } const cases[] = {
        {"users", kFirstUsers.Bytes()}, {"other-display", ""}, {"roots", ""},
        {"link-to-roots", ""},          {"missing", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(ConnectWith(folder_.Path(c.file)), c.brought);
    }
}

TEST_F(SessionAuthorityTest, AnAuthorityFileThatIsAFifoHoldsNothingUp) {
    const std::string fifo = folder_.Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    EXPECT_TRUE(Vorn::Testing::EndsWithoutAWriter([&] { ConnectWith(fifo); }, {fifo}));
}

}  // namespace
