// The sound server's variables are made at the program's start, the cookie's naming this program's
// own sealed copy for good, and a reply that points them at a session's server and its cookie (or
// none) later only replaces the server's value and the copy.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "libs/common/utils/session.h"
#include "libs/voice/tts/sound_server.h"
#include "vorn/test_support/environment_list.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/text_file.h"

namespace {

using Vorn::Testing::EndTestProcess;
using Vorn::Testing::VariableOrUnset;

struct StartCase {
    const char* runtimeFolder;  // XDG_RUNTIME_DIR; nullptr: unset
    const char* server;         // PULSE_SERVER at the start; nullptr: unset
    const char* cookie;         // PULSE_COOKIE at the start; nullptr: unset
    std::string reservedServer;
};

void SetOrUnset(const char* name, const char* value) {
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

// A session user whose home holds no cookie, so that only the session's variable names one.
void LogOnWith(const std::vector<std::string>& environment) {
    libs::common::utils::SetSessionUserLookup([environment] {
        Vorn::Processes::SessionUser user;
        user.uid = 1000;
        user.home = "/nonexistent/home/ann";
        user.environment = environment;
        return std::optional<Vorn::Processes::SessionUser>(user);
    });
}

// This program's own copy of the cookie, which the variable names from the start.
bool NamesOwnCopy(const std::string& named) {
    return named.rfind("/proc/" + std::to_string(getpid()) + "/fd/", 0) == 0;
}

// Plays the part of a reply: the session's server and a copy of its cookie, filled to a cookie's
// size, are taken, and the list must not have moved or grown. The copy's name stays the one
// reserved at the start.
void UseSessionExpecting(const std::string& server, std::string cookie) {
    static const std::string copyName = VariableOrUnset("PULSE_COOKIE");
    cookie.resize(256, '\0');
    const Vorn::Testing::EnvironmentList before = Vorn::Testing::CurrentEnvironmentList();
    const auto used = libs::voice::tts::UseSessionSoundServer();
    if (!used || used->address != server) {
        EndTestProcess(4, "not the session's server");
    }
    if (Vorn::Testing::CurrentEnvironmentList() != before) {
        EndTestProcess(5, "the session's sound server was added to the environment");
    }
    const std::string named = VariableOrUnset("PULSE_COOKIE");
    if (VariableOrUnset("PULSE_SERVER") != server || named != copyName) {
        EndTestProcess(6, "now " + VariableOrUnset("PULSE_SERVER") + " with cookie " + named);
    }
    if (Vorn::Testing::ReadText(named) != cookie) {
        EndTestProcess(7, "the cookie's copy holds \"" + Vorn::Testing::ReadText(named) + "\"");
    }
}

// In the death test's own process, so that the test program's environment is left alone.
[[noreturn]] void ReserveThenFollowTwoSessions(const StartCase& start) {
    SetOrUnset("XDG_RUNTIME_DIR", start.runtimeFolder);
    SetOrUnset("PULSE_SERVER", start.server);
    SetOrUnset("PULSE_COOKIE", start.cookie);
    libs::voice::tts::ReserveSoundServerVariables();
    if (VariableOrUnset("PULSE_SERVER") != start.reservedServer ||
        !NamesOwnCopy(VariableOrUnset("PULSE_COOKIE"))) {
        EndTestProcess(2, "reserved as " + VariableOrUnset("PULSE_SERVER") + " with cookie " +
                              VariableOrUnset("PULSE_COOKIE"));
    }
    {
        Vorn::Testing::TempFolder home("vorn-sound-server");
        chmod(home.Root().c_str(), 0755);  // the session's user reads its cookie as itself
        home.Write("cookie", "ann's cookie");
        LogOnWith({"PULSE_SERVER=unix:/run/user/1000/pulse/native",
                   "PULSE_COOKIE=" + home.Path("cookie")});
        UseSessionExpecting("unix:/run/user/1000/pulse/native", "ann's cookie");
        // The next session names no cookie: the copy holds zeros, and the variable keeps its name.
        LogOnWith({"XDG_RUNTIME_DIR=/run/user/1001"});
        UseSessionExpecting("unix:/run/user/1001/pulse/native", "");
    }
    EndTestProcess(0, "");
}

TEST(SoundServerTest, ReservedAtTheStartAndPointedAtEachSessionInPlace) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string ownRuntime = "unix:/run/user/" + std::to_string(geteuid()) + "/pulse/native";
    const StartCase cases[] = {
        {"/run/user/4321", nullptr, nullptr, "unix:/run/user/4321/pulse/native"},
        {nullptr, nullptr, nullptr, ownRuntime},
        {"/run/user/4321", "unix:/tmp/given/native", "/tmp/given-cookie", "unix:/tmp/given/native"},
    };
    for (const StartCase& start : cases) {
        SCOPED_TRACE(start.reservedServer);
        EXPECT_EXIT(ReserveThenFollowTwoSessions(start), ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
