// Black-box tests: what the sample program writes to its program log and to the event log, its
// launch signal, and the single-instance exit.
#include <stdlib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "application/sample_run.h"
#include "vorn/named_event/named_event.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using VornTest::SampleHome;

// One run to a normal end has to leave each of these texts in the program log. They are compared
// letter for letter, so a change to the wording of a log line needs the same change here. Their
// order is not checked.
TEST(ApplicationLogsTest, ProgramLogHoldsThePhasesAndTheStartUpBlock) {
    SampleHome home;
    const auto result = home.Run({"/code:0", "word"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string log = home.ProgramLog();
    for (const char* text : {"System Load Complete",
                             "Launcher Application vorn_sample_program",
                             "Version: [",
                             "Os: ",
                             "Memory: ",
                             "CPU: ",
                             "PID: ",
                             "Parent PID: ",
                             "Launcher User: ",
                             "Session: ",
                             "runmode: DEFAULT mode",
                             "Launcher WorkDir : ",
                             "Launcher ExcutePath : ",
                             "Launcher Arguments [0]:[/code:0]",
                             "Launcher Arguments [1]:[word]",
                             "Core SubSystem Init Complete",
                             "Internal SubSystem Init Complete",
                             "Module Load Complete",
                             "[SampleSystem] Initialize Susccess cost",
                             "SubSystem Init Complete",
                             "Module Init Complete",
                             "InternalSubSystem Start Complete",
                             "SubSystem Start Complete",
                             "Module Start Complete",
                             "PostLaunchSignal",
                             "Application Main Complete code:0",
                             "PostShutdownSignal",
                             "Module Stop Complete",
                             "SubSystem Stop Complete",
                             "InternalSubSystem Stop Complete",
                             "Module UnInit Complete",
                             "SubSystem UnInit Complete",
                             "Module UnLoad Complete",
                             "InternalSubSystem UnInit Complete",
                             "Exit Application vorn_sample_program"}) {
        EXPECT_THAT(log, HasSubstr(text)) << log;
    }
}

// The three runs share one home, so each looks for the text of its own failure instead of a
// general one that an earlier run might have left behind.
TEST(ApplicationLogsTest, FailuresAreLoggedWithTheirPhase) {
    SampleHome home;
    auto result = home.Run({"/fail:start", "/code:0"});
    ASSERT_EQ(result.exitCode, 69) << result.output;
    // The program log has a space before the colon and the event log below has none, so the two
    // expected strings are not interchangeable.
    EXPECT_THAT(home.ProgramLog(),
                HasSubstr("Application Start Exception :sample failure in start"));
    EXPECT_THAT(SampleHome::ReadFile(home.EventLogFile()),
                HasSubstr("Application Start Exception:sample failure in start"));

    // The failure in main ends this run by itself, so no /code is needed to make the program
    // finish.
    result = home.Run({"/fail:mainunknown"});
    ASSERT_EQ(result.exitCode, 70) << result.output;
    EXPECT_THAT(home.ProgramLog(), HasSubstr("Application Main Unkonw Exception"));

    // Giving the same option twice is a command line error, which ends the run with 64 and is
    // looked for in the event log.
    result = home.Run({"/code:0", "/code:1"});
    ASSERT_EQ(result.exitCode, 64) << result.output;
    EXPECT_THAT(SampleHome::ReadFile(home.EventLogFile()),
                HasSubstr("Vorn Process Option Exception:"));
}

TEST(ApplicationLogsTest, EventLogFollowsSetUpAndConfigurationLoading) {
    SampleHome home;
    // The content plays no part in the checks; the file has to exist so that the automatic load
    // has a path to report.
    SampleHome::WriteFile(home.DataDir() / "vorn_sample_program.ini", "[a]\nb=c\n");
    const auto result = home.Run({"/code:0"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string events = SampleHome::ReadFile(home.EventLogFile());
    // The literals are wrapped in std::string because a braced list in a range-for needs one
    // element type, and the entry built from the path already is a std::string.
    for (const std::string& text :
         {std::string("Vorn CacheApplicationPath"), std::string("Vorn GenerateDefaultConfig"),
          std::string("Vorn Setup Complete"),
          "Vorn Auto LoadConfig " + (home.DataDir() / "vorn_sample_program.ini").string(),
          std::string("Vorn AutoLoadConfigFile Complete"), std::string("Vorn LaunchSignal"),
          std::string("Vorn ShutdownSignal"), std::string("Vorn Application Destroy")}) {
        // The tabs on both sides show that the program name stands as a field of its own in the
        // event log.
        EXPECT_THAT(events, HasSubstr("\tvorn_sample_program\t")) << events;
        EXPECT_THAT(events, HasSubstr(text)) << events;
    }
}

TEST(ApplicationLogsTest, LaunchSignalIsSetWhileTheProgramRuns) {
    SampleHome home;
    ::setenv("VORN_NAMED_EVENTS_DIR", home.EventsDir().c_str(), 1);
    using Vorn::Platform::NamedEvent;
    // Another process holds the event first, reset.
    auto watcher = NamedEvent::Create("Global\\vorn_sample_program_launch_singal",
                                      NamedEvent::ResetMode::Manual, false);
    ASSERT_TRUE(watcher.event) << watcher.error.message();
    // A wait of zero just polls. The event has to be reset at this point, or the Signalled result
    // further down would prove nothing about the child.
    EXPECT_EQ(watcher.event->Wait(std::chrono::milliseconds(0)), NamedEvent::WaitResult::TimedOut);
    {
        // Without /code the sample prints "waiting" and stays in main until it is told to stop,
        // which leaves time to look at the event.
        VornTest::ChildProgram child(home.Program(), {}, home.Environment());
        ASSERT_TRUE(child.WaitForOutput("waiting\n")) << child.Output();
        // The wait ends as soon as the event is set; the 30 seconds are just the limit for a slow
        // machine.
        EXPECT_EQ(watcher.event->Wait(std::chrono::seconds(30)), NamedEvent::WaitResult::Signalled);
        ::kill(child.Pid(), SIGTERM);
        // An exit code of 0 after SIGTERM means that the program handled the signal and shut down
        // in order.
        EXPECT_EQ(child.Wait(), 0) << child.Output();
    }
    // A manual-reset event stays set after a successful wait, so the time-out here shows that the
    // program reset it on its way out, not that the earlier wait used it up.
    EXPECT_EQ(watcher.event->Wait(std::chrono::milliseconds(0)), NamedEvent::WaitResult::TimedOut);

    // A program told that it signals by itself leaves the event alone.
    SampleHome::WriteFile(home.DataDir() / "vorn_sample_program.ini",
                          "[application]\ncustomsingal=true\nlaunchsingal=Other\\Name\n");
    {
        VornTest::ChildProgram child(home.Program(), {}, home.Environment());
        ASSERT_TRUE(child.WaitForOutput("waiting\n")) << child.Output();
        EXPECT_EQ(watcher.event->Wait(std::chrono::milliseconds(0)),
                  NamedEvent::WaitResult::TimedOut);
        ::kill(child.Pid(), SIGTERM);
        EXPECT_EQ(child.Wait(), 0) << child.Output();
    }
    EXPECT_THAT(home.ProgramLog(), HasSubstr("Custom Signal"));
    ::unsetenv("VORN_NAMED_EVENTS_DIR");
}

TEST(ApplicationLogsTest, LaunchSignalNameFollowsTheConfiguration) {
    SampleHome home;
    ::setenv("VORN_NAMED_EVENTS_DIR", home.EventsDir().c_str(), 1);
    using Vorn::Platform::NamedEvent;
    SampleHome::WriteFile(home.DataDir() / "vorn_sample_program.ini",
                          "[application]\nlaunchsingal=A\\B\n");
    VornTest::ChildProgram child(home.Program(), {}, home.Environment());
    ASSERT_TRUE(child.WaitForOutput("waiting\n")) << child.Output();
    // Opened after the child has reported "waiting". If this call came too early, it could create
    // the event itself and alreadyExisted would be false.
    auto opened = NamedEvent::Create("Global\\a_b", NamedEvent::ResetMode::Manual, false);
    ASSERT_TRUE(opened.event) << opened.error.message();
    // Create also succeeds for a name that nobody uses, so this flag is what shows that the child
    // had made an event under exactly this name.
    EXPECT_TRUE(opened.alreadyExisted);
    EXPECT_EQ(opened.event->Wait(std::chrono::seconds(30)), NamedEvent::WaitResult::Signalled);
    ::kill(child.Pid(), SIGTERM);
    EXPECT_EQ(child.Wait(), 0) << child.Output();
    ::unsetenv("VORN_NAMED_EVENTS_DIR");
}

// Both programs run from the same home and so read the same singleton name; the second must give
// way with exit code 75.
TEST(ApplicationLogsTest, ASecondInstanceEndsWithSeventyFive) {
    SampleHome home;
    SampleHome::WriteFile(home.DataDir() / "vorn_sample_program.ini",
                          "[application]\nsingleton=true\nsingletonname=vorn-sample-single\n");
    VornTest::ChildProgram first(home.Program(), {}, home.Environment());
    // The first program has to be up before the second starts, or it would be open which of them
    // gets the name.
    ASSERT_TRUE(first.WaitForOutput("waiting\n")) << first.Output();
    const auto second = home.Run({"/code:0"});
    EXPECT_EQ(second.exitCode, 75) << second.output;
    // The second instance must end before its subsystem is initialized, so not one of the lines
    // that subsystem prints may appear.
    EXPECT_THAT(second.output, Not(HasSubstr("SampleSystem")));
    ::kill(first.Pid(), SIGTERM);
    // The first instance must have gone on undisturbed and still stop cleanly.
    EXPECT_EQ(first.Wait(), 0) << first.Output();
}

}  // namespace
