// What a helper program of a test sees and how its end is told.
#include "desktop_rig/rig_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "vorn/test_support/eventually.h"

namespace DesktopRig {
namespace {

// A variable the test names for the program wins over the test's own of that name, also for a
// program that reads it with getenv, which takes the first of two entries.
TEST(RigProcessTest, TheProgramSeesTheVariablesTheTestNamesOverItsOwn) {
    setenv("VORN_RIG_PROCESS_PROBE", "the test's", 1);
    RigProcess program({"/usr/bin/printenv", "VORN_RIG_PROCESS_PROBE", "HOME"},
                       {"VORN_RIG_PROCESS_PROBE=the program's"});
    EXPECT_EQ(program.WaitForExit(), 0);
    unsetenv("VORN_RIG_PROCESS_PROBE");
    EXPECT_EQ(program.WaitForLine([](const std::string&) { return true; }), "the program's");
    EXPECT_EQ(program.Lines().size(), 2u);  // and the test's other variables
}

// Once the program's end is told, all it wrote is there: its errors when asked for, and a last
// line without its line break.
TEST(RigProcessTest, TellsHowTheProgramEndedWithAllItWrote) {
    RigProcess failing({"/bin/sh", "-c", "echo err >&2; printf 'without a line break'; exit 3"}, {},
                       RigProcess::Collect::OutputAndErrors);
    EXPECT_EQ(failing.WaitForExit(), 3);
    EXPECT_EQ(failing.Lines(), (std::vector<std::string>{"err", "without a line break"}));

    RigProcess waiting({"/bin/sleep", "60"}, {});
    EXPECT_EQ(waiting.WaitForExit(std::chrono::milliseconds(50)), -1);
    EXPECT_EQ(waiting.Signal(SIGINT), 128 + SIGINT);
}

// Whether the process runs: it is there and has not ended (a process that ended waits as a zombie
// until whoever took it over reaps it).
bool Runs(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const auto nameEnd = text.rfind(") ");
    return nameEnd != std::string::npos && text.compare(nameEnd + 2, 1, "Z") != 0;
}

// A program started in a group of its own gets a signal to its group as a terminal's foreground
// job gets Ctrl+C: the program and what it started in the background alike.
TEST(RigProcessTest, ASignalToTheOwnGroupReachesWhatTheProgramStarted) {
    RigProcess shell({"/bin/sh", "-c", "sleep 60 & echo $!; wait"}, {}, RigProcess::Collect::Output,
                     RigProcess::Group::Own);
    const std::string child = shell.TakeLine("");
    ASSERT_FALSE(child.empty());
    const pid_t background = std::stoi(child);
    EXPECT_EQ(getpgid(background), shell.Pid());

    EXPECT_EQ(shell.SignalGroup(SIGTERM), 128 + SIGTERM);
    EXPECT_TRUE(Vorn::Testing::Eventually([&] { return !Runs(background); }));
}

}  // namespace
}  // namespace DesktopRig
