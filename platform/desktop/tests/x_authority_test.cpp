// XAUTHORITY is made at the program's start with the file Xlib would read anyway, and a later
// session's file replaces its value without adding a name to the environment. A session's file is
// read with its user's rights, into a copy that Xlib reads.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "desktop_rig/rig_process.h"
#include "vorn/desktop/x_connection.h"
#include "vorn/test_support/environment_list.h"
#include "vorn/test_support/fifo_release.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/text_file.h"
#include "vorn/test_support/throwaway_account.h"

namespace {

using Vorn::Testing::EndTestProcess;
using Vorn::Testing::VariableOrUnset;

struct StartCase {
    const char* home;        // nullptr: unset
    const char* xauthority;  // nullptr: unset
    const char* reserved;    // XAUTHORITY after the reservation
};

// In the death test's own process, so that the test program's environment is left alone.
[[noreturn]] void ReserveThenConnectToANewSession(const StartCase& start) {
    unsetenv("HOME");
    unsetenv("XAUTHORITY");
    if (start.home != nullptr) {
        setenv("HOME", start.home, 1);
    }
    if (start.xauthority != nullptr) {
        setenv("XAUTHORITY", start.xauthority, 1);
    }
    Vorn::Desktop::ReserveAuthorityVariable();
    if (VariableOrUnset("XAUTHORITY") != start.reserved) {
        EndTestProcess(2, "reserved as " + VariableOrUnset("XAUTHORITY"));
    }
    if (std::getenv("XAUTHORITY") == nullptr) {
        EndTestProcess(0, "");  // nothing reserved: a later write adds the name, as before
    }
    const Vorn::Testing::EnvironmentList reserved = Vorn::Testing::CurrentEnvironmentList();
    // No server listens on this display: the connection fails after the file is chosen.
    Vorn::Desktop::XConnection::Open({":65000", "/run/user/1000/session-authority", std::nullopt});
    if (Vorn::Testing::CurrentEnvironmentList() != reserved) {
        EndTestProcess(3, "the session's authority file was added to the environment");
    }
    if (VariableOrUnset("XAUTHORITY") != "/run/user/1000/session-authority") {
        EndTestProcess(
            4, "the session's authority file is not used: " + VariableOrUnset("XAUTHORITY"));
    }
    EndTestProcess(0, "");
}

TEST(XAuthorityTest, ReservedAtTheStartAsXlibWouldReadItAndReplacedInPlace) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const StartCase cases[] = {
        {"/home/ann", nullptr, "/home/ann/.Xauthority"},
        {"/", nullptr, "/.Xauthority"},
        {"/home/ann", "/tmp/xauth-ann", "/tmp/xauth-ann"},
        {nullptr, nullptr, "(unset)"},
    };
    for (const StartCase& start : cases) {
        SCOPED_TRACE(start.reserved);
        EXPECT_EXIT(ReserveThenConnectToANewSession(start), ::testing::ExitedWithCode(0), "");
    }
}

// A session of an account of its own on a private X server, whose authority files lie in a folder
// beside one of root's.
class SessionAuthorityTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server_.Running()) {
            GTEST_SKIP() << "no private X server: " << server_.Problem();
        }
        std::string whyNot;
        account_ = Vorn::Testing::ThrowawayAccount::Create(whyNot);
        if (!account_) {
            GTEST_SKIP() << whyNot;
        }
        ASSERT_EQ(chmod(folder_.Root().c_str(), 0755), 0);
        const char* own = std::getenv("XAUTHORITY");
        ownAuthority_ = own ? own : "";
    }
    void TearDown() override {
        if (!ownAuthority_.empty()) {
            setenv("XAUTHORITY", ownAuthority_.c_str(), 1);
        }
    }

    // Connects as a connection for the session's user does; what Xlib was given to read.
    std::string ConnectWith(const std::string& authority) {
        Vorn::Desktop::XConnection::Open({server_.Display(), authority, account_->Uid()});
        return VariableOrUnset("XAUTHORITY");
    }

    DesktopRig::XvfbServer server_;
    std::unique_ptr<Vorn::Testing::ThrowawayAccount> account_;
    Vorn::Testing::TempFolder folder_{"vorn-x-authority"};
    std::string ownAuthority_;
};

TEST_F(SessionAuthorityTest, XlibReadsWhatTheSessionsUserMayRead) {
    folder_.Write("users-authority", "the user's entries");
    folder_.Write("roots-authority", "root's entries");
    ASSERT_EQ(chmod(folder_.Path("roots-authority").c_str(), 0600), 0);
    folder_.Link(folder_.Path("roots-authority"), "link-to-roots");
    struct Case {
        const char* file;
        const char* read;
    } const cases[] = {
        {"users-authority", "the user's entries"},
        {"roots-authority", ""},
        {"link-to-roots", ""},
    };
    for (const Case& c : cases) {
        const std::string given = ConnectWith(folder_.Path(c.file));
        EXPECT_NE(given, folder_.Path(c.file));
        EXPECT_EQ(Vorn::Testing::ReadText(given), c.read) << c.file;
    }
}

TEST_F(SessionAuthorityTest, AnAuthorityFileThatIsAFifoHoldsNothingUp) {
    const std::string fifo = folder_.Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    EXPECT_TRUE(Vorn::Testing::EndsWithoutAWriter([&] { ConnectWith(fifo); }, {fifo}));
}

}  // namespace
