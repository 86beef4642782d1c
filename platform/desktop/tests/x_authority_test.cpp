// XAUTHORITY is made at the program's start with the file Xlib would read anyway, and a later
// session's file replaces its value without adding a name to the environment.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vorn/desktop/x_connection.h"

extern char** environ;

namespace {

std::size_t EnvironmentEntries() {
    std::size_t entries = 0;
    while (environ[entries] != nullptr) {
        ++entries;
    }
    return entries;
}

[[noreturn]] void Fail(int code, const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::fflush(stderr);
    _exit(code);
}

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "(unset)";
}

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
    if (Variable("XAUTHORITY") != start.reserved) {
        Fail(2, "reserved as " + Variable("XAUTHORITY"));
    }
    if (std::getenv("XAUTHORITY") == nullptr) {
        _exit(0);  // nothing reserved: a later write adds the name, as before
    }
    char** const block = environ;
    const std::size_t entries = EnvironmentEntries();
    // No server listens on this display: the connection fails after the file is chosen.
    Vorn::Desktop::XConnection::Open({":65000", "/run/user/1000/session-authority"});
    if (environ != block || EnvironmentEntries() != entries) {
        Fail(3, "the session's authority file was added to the environment");
    }
    if (Variable("XAUTHORITY") != "/run/user/1000/session-authority") {
        Fail(4, "the session's authority file is not used: " + Variable("XAUTHORITY"));
    }
    _exit(0);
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
