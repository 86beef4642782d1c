// XAUTHORITY is made at the program's start with the file Xlib would read anyway, and a later
// session's file replaces its value without adding a name to the environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "vorn/desktop/x_connection.h"
#include "vorn/test_support/environment_list.h"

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
    Vorn::Desktop::XConnection::Open({":65000", "/run/user/1000/session-authority"});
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

}  // namespace
