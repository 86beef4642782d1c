// What a helper program of a test sees and how its end is told.
#include "desktop_rig/rig_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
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

// Whether a process has ended: gone, or a zombie its new parent has not reaped yet.
bool Ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    const std::size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'Z';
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
    EXPECT_TRUE(Vorn::Testing::Eventually([&] { return Ended(background); }));
}

// Whether the process runs `program` (its first argument), the start behind it.
bool Runs(pid_t pid, const std::string& program) {
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
    std::string first;
    std::getline(cmdline, first, '\0');
    return first == program;
}

// A test process that ends abnormally (an abort, as a sanitizer's report ends one; a halted
// program too) takes what it started with it: a server left running would hold the runner's output
// pipe, and the runner would wait its whole timeout.
TEST(RigProcessTest, TheProgramEndsWithATestThatEndsAbnormally) {
    int pids[2];
    ASSERT_EQ(pipe(pids), 0);
    const pid_t test = fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        RigProcess server({"/bin/sleep", "600"}, {});
        const pid_t pid = server.Pid();
        Vorn::Testing::Eventually([pid] { return Runs(pid, "/bin/sleep"); });
        kill(pid, SIGSTOP);  // halted, as a paused server: only SIGKILL ends it now
        (void)!write(pids[1], &pid, sizeof pid);
        abort();
    }
    close(pids[1]);
    pid_t server = -1;
    const bool told = read(pids[0], &server, sizeof server) == sizeof server;
    close(pids[0]);
    int status = 0;
    ASSERT_EQ(waitpid(test, &status, 0), test);
    ASSERT_TRUE(told) << "the child did not start the program";
    ASSERT_TRUE(WIFSIGNALED(status));
    const bool ended = Vorn::Testing::Eventually([server] { return Ended(server); });
    if (!ended) {
        kill(server, SIGKILL);
    }
    EXPECT_TRUE(ended) << "the program outlived the test";
}

}  // namespace
}  // namespace DesktopRig
