// Black-box tests: the sample program's life cycle, exit codes, options and configuration.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "application/sample_run.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using VornTest::SampleHome;

// True when every line of expected occurs in text, in that order.
bool InOrder(const std::string& text, const std::vector<std::string>& expected) {
    // Searches forward from the end of the previous match, so other lines may lie between the
    // expected ones. The newline is part of the search, which fixes the end of a line but not its
    // start: in "a\nxb\n" with "a" and "b" expected, "a" is found at 0, the search goes on from 1,
    // and "b" is found at 3, inside "xb".
    std::size_t at = 0;
    for (const std::string& line : expected) {
        at = text.find(line + "\n", at);
        if (at == std::string::npos) {
            return false;
        }
        // Moves to the newline that ends the match, so the same text cannot serve twice: a
        // non-empty line that is expected twice must also occur twice.
        at += line.size();
    }
    // Also the result for an empty list, since there is nothing to miss.
    return true;
}

// Fixes the whole sequence of hooks and phases that a program can rely on; /hooks makes the sample
// print a line for each hook, and /code:0 lets main return at once.
TEST(ApplicationRunTest, HooksAndPhasesRunInTheirOrder) {
    SampleHome home;
    const auto result = home.Run({"/hooks", "/code:0"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // Phases are nested. Between BeforeInitSubSystem and AfterInitSubSystem come the internal
    // subsystems, then the loading of modules, then SampleSystem. The way down mirrors this:
    // SampleSystem is uninitialized, modules are unloaded, and the internal subsystems go last.
    // The bare "args:" line is printed by main, with no words left over for it, and separates the
    // way up from the way down.
    EXPECT_TRUE(InOrder(result.output, {"option hooks=",
                                        "option code=0",
                                        "hook BeforeLoadConfig",
                                        "hook AfterLoadConfig",
                                        "hook BeforeLoadSystem",
                                        "hook AfterLoadSystem",
                                        "hook BeforeInitSubSystem",
                                        "hook BeforeInitInternalSubSystem",
                                        "hook AfterInitInternalSubSystem",
                                        "hook BeforeLoadModule",
                                        "hook AfterLoadModule",
                                        "SampleSystem init",
                                        "hook AfterInitSubSystem",
                                        "hook BeforeInitModule",
                                        "hook AfterInitModule",
                                        "hook BeforeStartSubSystem",
                                        "SampleSystem start",
                                        "hook AfterStartSubSystem",
                                        "hook BeforeStartModule",
                                        "hook AfterStartModule",
                                        "args:",
                                        "hook BeforeStopModule",
                                        "hook AfterStopModule",
                                        "hook BeforeStopSubSystem",
                                        "SampleSystem stop",
                                        "hook AfterStopSubSystem",
                                        "hook BeforeUnInitModule",
                                        "hook AfterUnInitModule",
                                        "hook BeforeUnInitSubSystem",
                                        "SampleSystem uninit",
                                        "hook BeforeUnloadModule",
                                        "hook AfterUnloadModule",
                                        "hook BeforeUnInitInternalSubSystem",
                                        "hook AfterUnInitInternalSubSystem",
                                        "hook AfterUnInitSubSystem",
                                        "hook BeforeUnloadSystem",
                                        "hook AfterUnloadSystem"}))
        << result.output;
}

// A failure before main gives 69 and skips the sample's stop and uninit. A failure in main gives
// 70 but still takes the whole way down. A failure in stop or uninit leaves the code from main,
// here 0, as it was.
TEST(ApplicationRunTest, PhaseFailuresGiveTheirExitCodes) {
    const struct {
        std::vector<std::string> args;
        int exitCode;
        bool stopRuns;
        bool uninitRuns;
    } cases[] = {
        {{"/fail:init", "/code:0"}, 69, false, false},
        {{"/fail:start", "/code:0"}, 69, false, false},
        {{"/fail:main"}, 70, true, true},
        {{"/fail:mainunknown"}, 70, true, true},
        {{"/fail:stop", "/code:0"}, 0, true, true},
        {{"/fail:uninit", "/code:0"}, 0, true, true},
        {{"/code:7"}, 7, true, true},
    };
    SampleHome home;
    // The first argument labels the failure messages, so a row must have at least one.
    for (const auto& c : cases) {
        const auto result = home.Run(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args[0] << "\n" << result.output;
        // The row for /fail:stop expects this line too, so the sample has to print it before it
        // fails; the same goes for /fail:uninit and the check below.
        EXPECT_EQ(result.output.find("SampleSystem stop") != std::string::npos, c.stopRuns)
            << c.args[0] << "\n"
            << result.output;
        EXPECT_EQ(result.output.find("SampleSystem uninit") != std::string::npos, c.uninitRuns)
            << c.args[0] << "\n"
            << result.output;
    }
}

// With stepexception=false a failure is no longer turned into the exit code of its phase:
// /fail:init gives 70 here, while the guarded run gives 69. Nothing is stopped afterwards either,
// which the guarded run does after a failure in main.
TEST(ApplicationRunTest, WithoutThePhaseGuardAFailureEndsTheRunWithAMessage) {
    SampleHome home;
    SampleHome::WriteFile(home.DataDir() / "vorn_sample_program.ini",
                          "[application]\nstepexception=false\n");
    for (const char* phase : {"/fail:init", "/fail:main"}) {
        const auto result = home.Run({phase, "/code:0"});
        EXPECT_EQ(result.exitCode, 70) << phase << "\n" << result.output;
        // The text breaks off after "in " so that it fits both phases.
        EXPECT_THAT(result.output, HasSubstr("vorn_sample_program: sample failure in "));
        EXPECT_THAT(result.output, Not(HasSubstr("SampleSystem stop")));
    }
}

// The recorded arguments are the complete command line without the program name, while main gets
// just the words that no option has consumed.
TEST(ApplicationRunTest, ArgumentsAreRecordedAndUnconsumedWordsReachMain) {
    SampleHome home;
    // Seven words are passed, so argc is 7, with "a" at index 0 and "/nosuch" at index 2. The
    // /show and /code words are consumed, which leaves a, /nosuch and b for main: an unknown
    // option is passed on and is not an error.
    auto result = home.Run({"a", "/show:application.argc", "/nosuch", "/code:0",
                            "/show:application.argv[0]", "/show:application.argv[2]", "b"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_THAT(result.output, HasSubstr("args:a|/nosuch|b|\n"));
    EXPECT_THAT(result.output, HasSubstr("application.argc=7\n"));
    EXPECT_THAT(result.output, HasSubstr("application.argv[0]=a\n"));
    EXPECT_THAT(result.output, HasSubstr("application.argv[2]=/nosuch\n"));

    // Ending option processing hands the later words to Main as they are.
    result = home.Run({"/code:0", "/end", "/hooks", "x"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_THAT(result.output, HasSubstr("args:/hooks|x|\n"));
    // The space after "hook" matters: the args line contains "/hooks|", which a search for "hook"
    // alone would find.
    EXPECT_THAT(result.output, Not(HasSubstr("hook ")));

    // An option that needs its argument takes it after ":" or "=".
    result = home.Run({"/level=3", "/code:0", "/show:application.argc"});
    EXPECT_THAT(result.output, HasSubstr("option level=3\n"));
}

// Covers an option without its required argument (/level and /show) and an option given twice
// (/code). Each must end with 64 before the sample subsystem is touched.
TEST(ApplicationRunTest, OptionErrorsEndTheRunWithAMessage) {
    SampleHome home;
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"/code:0", "/level"}, {"/code:1", "/code:2"}, {"/show"}}) {
        const auto result = home.Run(args);
        EXPECT_EQ(result.exitCode, 64) << args[0] << "\n" << result.output;
        EXPECT_THAT(result.output, HasSubstr("vorn_sample_program: invalid command line: "));
        EXPECT_THAT(result.output, Not(HasSubstr("SampleSystem")));
    }
}

// Asks the program for settings that it derives or fills in by itself, as this home has been given
// no configuration file by the test.
TEST(ApplicationRunTest, SetUpWritesTheProgramsIdentityAndDefaults) {
    SampleHome home;
    const std::string dir = home.ProgramDir().string();
    const std::string data = home.DataDir().string();
    const auto result = home.Run(
        {"/code:0", "/show:application.basename", "/show:application.name",
         "/show:application.path", "/show:application.dir", "/show:application.company",
         "/show:application.datapath", "/show:log.path", "/show:log.maxsize", "/show:log.filesize",
         "/show:crash.appendfile", "/show:module.dir", "/show:module.suffix",
         "/show:dynamicsystem.suffix", "/show:application.launchsingal",
         "/show:application.runmode", "/show:application.stepexception"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // The runmode entry alone ends in a newline, which shows that its value is empty. A key that
    // is not set is printed as "missing" with no equals sign, so stepexception has no default in
    // the configuration.
    for (const std::string& line : std::vector<std::string>{
             "application.basename=vorn_sample_program", "application.name=vorn_sample_program",
             "application.path=" + dir + "/vorn_sample_program", "application.dir=" + dir,
             std::string("application.company=tavik"), "application.datapath=" + data,
             "log.path=" + data + "/log", std::string("log.maxsize=100"),
             std::string("log.filesize=10"),
             "crash.appendfile=" + data + "/log/vorn_sample_program.log",
             "module.dir=" + dir + "/module", std::string("module.suffix=_vmodule"),
             std::string("dynamicsystem.suffix=_vsystem"),
             std::string("application.launchsingal=vorn_sample_program_launch_singal"),
             std::string("application.runmode=\n"),
             std::string("application.stepexception missing")}) {
        EXPECT_THAT(result.output, HasSubstr(line)) << result.output;
    }
    EXPECT_TRUE(std::filesystem::is_directory(home.DataDir()));
}

TEST(ApplicationRunTest, ConfigurationFilesOverrideEachOtherByFolderAndFormat) {
    SampleHome home;
    // Two of the files have to lie beside the program, so the home gets a copy of the program
    // before ProgramDir is written to.
    home.CopyProgram();
    // Asked first to last: data folder JSON, data folder INI, program folder JSON, program INI.
    SampleHome::WriteFile(home.ProgramDir() / "vorn_sample_program.ini",
                          "[sample]\nk1=dirini\nk2=dirini\nk3=dirini\nk4=dirini\n");
    SampleHome::WriteFile(home.ProgramDir() / "vorn_sample_program.json",
                          R"({"sample": {"k1": "dirjson", "k2": "dirjson", "k3": "dirjson"}})");
    SampleHome::WriteFile(home.DataDir() / "vorn_sample_program.ini",
                          "[sample]\nk1=dataini\nk2=dataini\n[application]\nrunmode=test\n");
    SampleHome::WriteFile(home.DataDir() / "vorn_sample_program.json",
                          R"({"sample": {"k1": "datajson"}})");
    // Competes with the run mode in the data folder's INI file, which is expected to win.
    home.extraEnvironment["runmode"] = "Dev";
    const auto result =
        home.Run({"/code:0", "/show:sample.k1", "/show:sample.k2", "/show:sample.k3",
                  "/show:sample.k4", "/show:application.runmode"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // Each key is absent from one more of the files with higher rank. k1 is in all four and comes
    // from the data folder's JSON; k2 is missing there and comes from its INI; k3 is just in the
    // two program folder files and comes from the JSON; k4 is left to the program folder's INI.
    // The folder therefore counts before the format.
    EXPECT_THAT(result.output, HasSubstr("sample.k1=datajson\n"));
    EXPECT_THAT(result.output, HasSubstr("sample.k2=dataini\n"));
    EXPECT_THAT(result.output, HasSubstr("sample.k3=dirjson\n"));
    EXPECT_THAT(result.output, HasSubstr("sample.k4=dirini\n"));
    // A file's run mode wins over the environment's.
    EXPECT_THAT(result.output, HasSubstr("application.runmode=test\n"));
}

TEST(ApplicationRunTest, RunModeComesFromTheEnvironmentInLowerCase) {
    SampleHome home;
    // The test writes no file with a run mode, so the value is left to the environment; "Dev" has
    // to come out as "dev".
    home.extraEnvironment["runmode"] = "Dev";
    const auto result = home.Run({"/code:0", "/show:application.runmode"});
    EXPECT_THAT(result.output, HasSubstr("application.runmode=dev\n"));
}

TEST(ApplicationRunTest, TerminationSignalStopsTheProgramCleanly) {
    SampleHome home;
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        VornTest::ChildProgram child(home.Program(), {}, home.Environment());
        // The signal must not go out before main is reached; sent too early, it could find no
        // handler in place and kill the process.
        ASSERT_TRUE(child.WaitForOutput("waiting\n")) << child.Output();
        ::kill(child.Pid(), signalNumber);
        EXPECT_EQ(child.Wait(), 0) << child.Output();
        // The exit code alone would not show how far the shutdown went; this line comes from its
        // uninit phase.
        EXPECT_THAT(child.Output(), HasSubstr("SampleSystem uninit"));
    }
}

// The thread that bounds a stop may fail to start (the system has none to spare): the stop is
// then made without a bound, rather than never.
TEST(ApplicationRunTest, AStopIsMadeWhenTheThreadThatBoundsItCannotStart) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give the program an account that may run nothing";
    }
    SampleHome home;
    // The limit asks for a bounded stop, which is the case where the extra thread is wanted;
    // /nothreads then makes starting it fail.
    SampleHome::WriteFile(home.DataDir() / "vorn_sample_program.ini",
                          "[application]\nstoplimit=60000\n");
    // LeakSanitizer's look at the end needs a thread of its own, which the program cannot start.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Added behind options that are already set, so those stay in force: "abort_on_error=1"
    // becomes "abort_on_error=1:detect_leaks=0". With no options set, the separating colon is left
    // out.
    home.extraEnvironment["ASAN_OPTIONS"] =
        (asan != nullptr ? std::string(asan) + ":" : std::string()) + "detect_leaks=0";
    VornTest::ChildProgram child(home.Program(), {"/nothreads"}, home.Environment());
    ASSERT_TRUE(child.WaitForOutput("waiting\n")) << child.Output();
    ::kill(child.Pid(), SIGTERM);
    // The result is kept instead of asserted. If the stop never happens, the child must first be
    // killed, or the Wait below would not return.
    const bool stopped = child.WaitForOutput("SampleSystem uninit");
    if (!stopped) {
        ::kill(child.Pid(), SIGKILL);
    }
    EXPECT_TRUE(stopped) << child.Output();
    EXPECT_EQ(child.Wait(), 0) << child.Output();
    // Shows that the run really went through the unbounded stop and did not just end normally with
    // its thread.
    EXPECT_THAT(home.ProgramLog(), HasSubstr("the stop has no time limit"));
}

// The time limit lets the test finish, as no debugger will attach. After the limit the program
// must carry on with a normal run and its usual exit code.
TEST(ApplicationRunTest, WaitingForADebuggerIsAnnouncedAndCanBeBounded) {
    SampleHome home;
    SampleHome::WriteFile(home.DataDir() / "vorn_sample_program.ini",
                          "[application]\nwaitdebug=true\nwaitdebugtimeout=1\n");
    const auto result = home.Run({"/code:0"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_THAT(result.output, HasSubstr("Wait Debug: waiting for a debugger to attach"));
    EXPECT_THAT(result.output, HasSubstr("no debugger attached, going on"));
}

}  // namespace
