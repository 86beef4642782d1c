// Black-box tests of the service mode: the sample program run as a service against a test
// notification socket, and its registration into a temporary unit folder.
#include <signal.h>
#include <stdlib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "application/sample_run.h"
#include "notify_socket.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using VornTest::SampleHome;

// The unit's command line run by hand: the run ends with 69, and one line says why and how the
// program is started instead.
TEST(ServiceRunTest, WinServiceOutsideTheServiceManagerEndsWith69AndSaysHowToStart) {
    SampleHome home;
    // The line also carries /code:0, yet the run must end with 69, so the refusal outranks the
    // exit code given there.
    const auto result = home.Run({"/winService", "/code:0"});
    EXPECT_EQ(result.exitCode, 69) << result.output;
    // In the next test the subsystem prints lines such as "SampleSystem start"; their absence here
    // shows that the run ended before the subsystem was started.
    EXPECT_THAT(result.output, Not(HasSubstr("SampleSystem")));
    // Beside the sample's echo of the options it was given.
    std::vector<std::string> said;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        // Searching backwards from position 0 can match at the very start only, so this is a
        // prefix test: a line with "option " further in is still kept.
        if (line.rfind("option ", 0) != 0) {
            said.push_back(line);
        }
    }
    // This must be an ASSERT, because the lines below read said[0], which an empty list does not
    // have.
    ASSERT_EQ(said.size(), 1u) << result.output;
    EXPECT_THAT(said[0], HasSubstr("/winService"));
    EXPECT_THAT(said[0], HasSubstr("systemctl start vorn_sample_program"));
}

// Walks one service through start, pause, continue, a custom control and stop, checking after each
// signal what it tells the manager. The socket exists before the program is started, so the first
// notification already has a receiver.
TEST(ServiceRunTest, ReportsRunningOnlyAfterStartAndTakesSignalsAsControls) {
    SampleHome home;
    VornTest::NotifySocket manager;
    VornTest::ChildProgram service(home.Program(), {"/winService"}, home.Environment());
    const std::string starting = manager.ReceiveUntil("READY=1");
    // A bar closes one message and a newline parts the fields inside it. READY=1 therefore arrives
    // together with Running, as the second message, and not with Starting.
    EXPECT_EQ(starting, "STATUS=Starting|READY=1\nSTATUS=Running|");
    // Notifications and program output travel on separate channels. Waiting for this line makes
    // sure that the main part is reached before signals are sent.
    ASSERT_TRUE(service.WaitForOutput("waiting\n")) << service.Output();
    EXPECT_THAT(service.Output(), HasSubstr("SampleSystem start\n"));

    ::kill(service.Pid(), SIGUSR1);
    // The text holds just what came since the previous call. "Pausing" does not contain "Paused",
    // so the wait goes on to the second message.
    EXPECT_EQ(manager.ReceiveUntil("Paused"), "STATUS=Pausing|STATUS=Paused|");
    ::kill(service.Pid(), SIGUSR2);
    EXPECT_EQ(manager.ReceiveUntil("Running"), "STATUS=Continuing|READY=1\nSTATUS=Running|");
    ::kill(service.Pid(), SIGRTMIN + 5);
    // The signal is SIGRTMIN + 5 and the control is 133, which is 128 + 5: the offset from
    // SIGRTMIN is added to 128.
    EXPECT_TRUE(service.WaitForOutput("custom control 133\n")) << service.Output();

    ::kill(service.Pid(), SIGTERM);
    // The search is case-sensitive, and neither STOPPING=1 nor "Stopping" contains "Stopped", so
    // both messages are collected.
    EXPECT_EQ(manager.ReceiveUntil("Stopped"), "STOPPING=1\nSTATUS=Stopping|STATUS=Stopped|");
    EXPECT_EQ(service.Wait(), 0) << service.Output();
    EXPECT_THAT(service.Output(), HasSubstr("SampleSystem uninit\n"));
    // Read after Wait has returned, when the program can no longer add to its log.
    const std::string log = home.ProgramLog();
    EXPECT_THAT(log, HasSubstr("Launcher Service vorn_sample_program"));
    EXPECT_THAT(log, HasSubstr("vorn_sample_program Stop"));
    EXPECT_THAT(log, HasSubstr("Exit Service vorn_sample_program"));
}

// A failure in init comes before readiness, so READY=1 is missing and the code is 69. A failure in
// main comes after it, so READY=1 was sent and the code is 70. Both end with STOPPING=1 and the
// code in the status text.
TEST(ServiceRunTest, AFailedRunIsReportedAsAStopWithAnError) {
    const struct {
        const char* failIn;
        int exitCode;
        const char* messages;
    } cases[] = {
        {"/fail:init", 69, "STATUS=Starting|STOPPING=1\nSTATUS=Stopped with exit code 69|"},
        {"/fail:main", 70,
         "STATUS=Starting|READY=1\nSTATUS=Running|STOPPING=1\nSTATUS=Stopped with exit code 70|"},
    };
    for (const auto& c : cases) {
        // Each case has its own home and socket, so messages of the first cannot show up in the
        // second.
        SampleHome home;
        VornTest::NotifySocket manager;
        VornTest::ChildProgram service(home.Program(), {"/winService", c.failIn, "/code:0"},
                                       home.Environment());
        EXPECT_EQ(manager.ReceiveUntil("Stopped"), c.messages) << c.failIn;
        EXPECT_EQ(service.Wait(), c.exitCode) << c.failIn << "\n" << service.Output();
    }
}

// The runs build on each other through one unit file: register, register again, replace by force,
// remove, remove again. Moving one of them changes what the later ones find.
TEST(ServiceRunTest, RegistersAndRemovesItselfAsAUnit) {
    SampleHome home;
    const std::filesystem::path units = home.Root() / "units";
    std::filesystem::create_directories(units);
    // This variable points the registration at the temporary folder. It has to be set before the
    // first run, since the runs take their environment from home.
    home.extraEnvironment["VORN_SYSTEMD_UNIT_DIR"] = units.string();
    const std::filesystem::path unit = units / "vorn-sample-test.service";
    // Values follow a colon or, as for the display name, an equals sign; the registration has to
    // accept both.
    const std::vector<std::string> registration{"/registerService",
                                                "/serviceName:vorn-sample-test",
                                                "/displayName=Vorn Sample",
                                                "/description:A sample",
                                                "/startup:Auto",
                                                "/guardInterval:5"};

    auto result = home.Run(registration);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string text = SampleHome::ReadFile(unit);
    EXPECT_THAT(text, HasSubstr("Type=notify"));
    EXPECT_THAT(text, HasSubstr(home.Program()));
    EXPECT_THAT(text, HasSubstr("/winService"));
    // The 5 of /guardInterval:5 comes back as RestartSec=5.
    EXPECT_THAT(text, HasSubstr("Restart=on-failure\nRestartSec=5\n"));
    // Automatic startup shows as a WantedBy= entry; the manual registration further down must have
    // none.
    EXPECT_THAT(text, HasSubstr("WantedBy="));
    EXPECT_THAT(result.output, Not(HasSubstr("SampleSystem")));

    // Installed already: refused without /force, replaced with it.
    result = home.Run(registration);
    EXPECT_EQ(result.exitCode, 70) << result.output;
    EXPECT_THAT(result.output, HasSubstr("Service Run Exception "));
    EXPECT_THAT(SampleHome::ReadFile(home.EventLogFile()),
                HasSubstr("Vorn RegisterService Fail:1073"));
    result = home.Run(
        {"/registerService", "/serviceName:vorn-sample-test", "/startup:manual", "/force"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // The first registration wrote WantedBy=, so its absence proves that /force really replaced
    // the file.
    EXPECT_THAT(SampleHome::ReadFile(unit), Not(HasSubstr("WantedBy=")));

    result = home.Run({"/unregisterService", "/serviceName:vorn-sample-test"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_FALSE(std::filesystem::exists(unit));
    // The unit is gone by now, so the same command that just succeeded has to fail with 70 and
    // name the service.
    result = home.Run({"/unregisterService", "/serviceName:vorn-sample-test"});
    EXPECT_EQ(result.exitCode, 70) << result.output;
    EXPECT_THAT(result.output, HasSubstr("can't find service:: vorn-sample-test"));
}

TEST(ServiceRunTest, BadServiceOptionsEndTheRunWithAMessage) {
    SampleHome home;
    // "delayed" is close to "autodelay" but is none of the three accepted words. A bad value ends
    // the run with 64 despite /code:0.
    auto result = home.Run({"/startup:delayed", "/code:0"});
    EXPECT_EQ(result.exitCode, 64) << result.output;
    EXPECT_THAT(result.output,
                HasSubstr("argument to startup option must be 'auto' or 'manual' or 'autodelay'"));
    result = home.Run({"/guardInterval:soon", "/code:0"});
    EXPECT_EQ(result.exitCode, 64) << result.output;
    EXPECT_THAT(result.output, HasSubstr("invalid command line"));

    // A word that looks like an option of the service but is none is reported, and runs on.
    result = home.Run({"/bogus", "/code:0"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_THAT(result.output, HasSubstr("unknown option /bogus"));
    // The unknown word is also handed on to the program among its arguments.
    EXPECT_THAT(result.output, HasSubstr("args:/bogus|"));
}

}  // namespace
