// scripts/run as a newcomer runs it from a terminal of a plain X desktop: what it builds, the line
// that says the service is ready or why it is not, the desktop it hands the service when logind
// reports no graphical session, the assistant's main window, the session bus it hands the
// assistant, and Ctrl+C ending everything the run started, with one closing line.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>

#include "first_run_test.h"
#include "top_level_windows.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/taken_port.h"
#include "vorn/test_support/text_file.h"

namespace vellix::testing {
namespace {

using DesktopRig::RigProcess;
using Vorn::Testing::Eventually;

const std::regex kReadyLine(
    R"(VellixService is ready on port (\d+); its log is in (.+)\. Stop it with Ctrl\+C or kill (\d+)\.)");

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line + "\n";
    }
    return text;
}

// The environment a process was started with, one "NAME=value" an entry.
std::vector<std::string> EnvironmentOf(pid_t pid) {
    std::vector<std::string> entries;
    std::istringstream all(Vorn::Testing::ReadText("/proc/" + std::to_string(pid) + "/environ"));
    for (std::string entry; std::getline(all, entry, '\0');) {
        entries.push_back(entry);
    }
    return entries;
}

bool Has(const std::vector<std::string>& entries, const std::string& entry) {
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

bool HasVariable(const std::vector<std::string>& entries, const std::string& name) {
    return std::any_of(entries.begin(), entries.end(),
                       [&name](const std::string& entry) { return StartsWith(entry, name + "="); });
}

bool ShowsAssistantMainWindow(const std::string& display) {
    const auto windows = ViewableTopLevelWindows(display);
    return std::any_of(windows.begin(), windows.end(), [](const TopLevelWindow& window) {
        return window.name == "VellixAssistant" && window.width == 940 && window.height == 620;
    });
}

// A running process of the sandbox's whose program has this name; 0 when there is none.
pid_t SandboxProcessNamed(const FirstRunSandbox& sandbox, const std::string& program) {
    for (pid_t pid : sandbox.Leftovers()) {
        std::error_code error;
        const auto exe =
            std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
        if (!error && exe.filename() == program) {
            return pid;
        }
    }
    return 0;
}

// The sandbox's processes still running, one "pid program" a line, for a failure's message.
std::string Described(const std::vector<pid_t>& pids) {
    std::string text;
    for (pid_t pid : pids) {
        std::error_code error;
        text +=
            std::to_string(pid) + " " +
            std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string() +
            "\n";
    }
    return text;
}

class RunScriptTest : public FirstRunTest {
protected:
    void TearDown() override {
        FirstRunTest::TearDown();
        script_.reset();
    }

    void RunScript(const std::vector<std::string>& environment = {}) {
        script_ = sandbox_.Start({"scripts/run"}, environment);
    }
    // As typed in a terminal whose environment names no session bus (a terminal under sudo, or
    // of a desktop that runs none): the script leads its own process group.
    void RunScriptWithoutSessionBus() {
        script_ = sandbox_.Start({"env", "-u", "DBUS_SESSION_BUS_ADDRESS", "scripts/run"}, {},
                                 RigProcess::Group::Own);
    }
    std::string AwaitLine(const std::string& prefix) {
        return script_->WaitForLine(
            [&](const std::string& line) { return StartsWith(line, prefix); },
            std::chrono::seconds(90));
    }
    std::string Output() { return Joined(script_->Lines()); }

    std::unique_ptr<RigProcess> script_;
};

struct SessionCase {
    std::string label;
    // What logind says: loginctl's answer to list-sessions (one line) and show-seat seat0's active
    // session; the session listed is of type x11. Both empty: logind does not run.
    std::string listedSession;
    std::string seatZeroSession;
    bool logindReportsDesktop;
};

void PrintTo(const SessionCase& session, std::ostream* out) {
    *out << session.label;
}

class RunScriptSessionTest : public RunScriptTest,
                             public ::testing::WithParamInterface<SessionCase> {};

TEST_P(RunScriptSessionTest, BuildsWhatRunsSaysWhenTheServiceIsReadyAndShowsTheMainWindow) {
    std::vector<std::string> environment;
    if (!GetParam().listedSession.empty()) {
        const std::string bin = sandbox_.Path("logind-bin");
        std::filesystem::create_directories(bin);
        Vorn::Testing::WriteText(bin + "/loginctl",
                                 "#!/bin/sh\n"
                                 "case \"$*\" in\n"
                                 "list-sessions*) echo '" +
                                     GetParam().listedSession +
                                     "' ;;\n"
                                     "show-seat*) echo '" +
                                     GetParam().seatZeroSession +
                                     "' ;;\n"
                                     "show-session*--value*) echo x11 ;;\n"
                                     "show-session*) printf 'Type=x11\\nActive=yes\\n' ;;\n"
                                     "esac\n");
        ASSERT_EQ(chmod((bin + "/loginctl").c_str(), 0755), 0);
        environment.push_back("PATH=" + bin + ":" + getenv("PATH"));
    }
    RunScript(environment);

    const std::string ready = AwaitLine("VellixService is ready");
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(ready, parts, kReadyLine)) << Output();
    EXPECT_EQ(sandbox_.BuildCalls(), std::vector<std::string>{"run_programs"});
    EXPECT_EQ(parts[1].str(), sandbox_.ServiceRecord("port"));
    EXPECT_EQ(parts[2].str(), sandbox_.ServiceLogFolder());
    const pid_t service = std::stoi(parts[3].str());
    EXPECT_EQ(std::to_string(service), sandbox_.ServiceRecord("pid"));

    const auto environmentOfService = EnvironmentOf(service);
    const bool handedOver = !GetParam().logindReportsDesktop;
    EXPECT_EQ(Has(environmentOfService, "VORN_DESKTOP_DISPLAY=" + sandbox_.Display()), handedOver);
    EXPECT_EQ(Has(environmentOfService, "VORN_SESSION_UID=" + std::to_string(getuid())),
              handedOver);
    if (handedOver) {
        EXPECT_NE(Output().find("logind reports no graphical session: VellixService uses this "
                                "desktop (display " +
                                sandbox_.Display()),
                  std::string::npos);
        // The hot keys' listener has found the desktop.
        EXPECT_TRUE(Eventually([&] {
            return sandbox_.ServiceLog().find("hot keys listen on the desktop") !=
                   std::string::npos;
        }));
    } else {
        EXPECT_FALSE(HasVariable(environmentOfService, "VORN_DESKTOP_DISPLAY"));
        EXPECT_FALSE(HasVariable(environmentOfService, "VORN_SESSION_UID"));
    }

    EXPECT_TRUE(Eventually([&] { return ShowsAssistantMainWindow(sandbox_.Display()); }));
    EXPECT_EQ(script_->Signal(SIGINT), 0) << Output();  // Ctrl+C
    EXPECT_NE(kill(service, 0), 0);
    EXPECT_TRUE(Eventually([&] { return !ShowsAssistantMainWindow(sandbox_.Display()); }));
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, RunScriptSessionTest,
    ::testing::Values(
        SessionCase{"NoGraphicalSessionInLogind", "", "", false},
        SessionCase{"LogindReportsTheDesktop", "      2    0 root seat0 tty7", "2", true},
        SessionCase{"OnlyARemoteGraphicalLogin", "     c1 1001 other        pts/0", "", false}),
    [](const ::testing::TestParamInfo<SessionCase>& info) { return info.param.label; });

struct BusCase {
    std::string label;
    bool userHasBus;  // the user's own session bus listens in the user's runtime folder
};

void PrintTo(const BusCase& bus, std::ostream* out) {
    *out << bus.label;
}

class RunScriptBusTest : public RunScriptTest, public ::testing::WithParamInterface<BusCase> {
protected:
    void SetUp() override {
        RunScriptTest::SetUp();
        if (GetParam().userHasBus && !IsSkipped()) {
            userBus_.emplace(
                std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork",
                                         "--nopidfile", "--address=unix:path=" + UserBus(),
                                         "--print-address=1"},
                std::vector<std::string>{});
            ASSERT_FALSE(userBus_->TakeLine("unix:").empty()) << "the user's bus did not start";
        }
    }
    std::string Runtime() const { return sandbox_.Path("runtime"); }
    std::string UserBus() const { return Runtime() + "/bus"; }

    std::optional<RigProcess> userBus_;
};

// The assistant is handed the user's own session bus where there is one, else one the run
// started; Ctrl+C (SIGINT to the terminal's foreground job) then ends everything the run started,
// whatever the assistant's toolkit started on the bus, and one line closes the run. Where the
// assistant was handed no bus, its toolkit launched one of its own that outlived the run.
TEST_P(RunScriptBusTest, CtrlCLeavesNothingOfTheRunRunningAndClosesWithOneLine) {
    RunScriptWithoutSessionBus();
    ASSERT_FALSE(AwaitLine("VellixService is ready").empty()) << Output();
    ASSERT_TRUE(Eventually([&] { return ShowsAssistantMainWindow(sandbox_.Display()); }));
    const pid_t assistant = SandboxProcessNamed(sandbox_, "VellixAssistant");
    ASSERT_NE(assistant, 0);
    const auto environment = EnvironmentOf(assistant);
    if (GetParam().userHasBus) {
        EXPECT_TRUE(Has(environment, "DBUS_SESSION_BUS_ADDRESS=unix:path=" + UserBus()));
        EXPECT_TRUE(Has(environment, "XDG_RUNTIME_DIR=" + Runtime()));
    } else {
        EXPECT_TRUE(HasVariable(environment, "DBUS_SESSION_BUS_ADDRESS"));
    }

    EXPECT_EQ(script_->SignalGroup(SIGINT), 0) << Output();
    EXPECT_TRUE(Eventually([&] { return sandbox_.Leftovers().empty(); }, std::chrono::seconds(10)))
        << Described(sandbox_.Leftovers());
    const auto lines = script_->Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              "VellixService has stopped (exit status 0); nothing this run started is left "
              "running.")
        << Output();
    if (userBus_) {
        EXPECT_EQ(kill(userBus_->Pid(), 0), 0) << "the user's own bus is not the run's to end";
    }
}

INSTANTIATE_TEST_SUITE_P(SessionBuses, RunScriptBusTest,
                         ::testing::Values(BusCase{"TheUsersOwnBus", true},
                                           BusCase{"NoBusOfTheUsers", false}),
                         [](const ::testing::TestParamInfo<BusCase>& info) {
                             return info.param.label;
                         });

// A service that cannot listen ends with its failed start's status, and the script tells it
// with the reason among its log's errors.
TEST_F(RunScriptTest, AServiceThatCannotListenIsToldWithItsStatusAndItsLogsErrors) {
    Vorn::Testing::TakenPort taken;
    sandbox_.SetServiceSetting("httpserver", "h1.port", std::to_string(taken.Port()));
    RunScript();

    EXPECT_EQ(script_->WaitForExit(std::chrono::seconds(60)), 69) << Output();
    const std::string output = Output();
    const std::string log = sandbox_.ServiceLogFolder() + R"(/VellixService_\d+-\d+_\d+_\d+\.log)";
    // The reason among the log's errors, indented below the line that says what happened, and
    // the log's last lines.
    EXPECT_TRUE(std::regex_search(
        output,
        std::regex("VellixService could not start: it ended with exit status 69 \\(its start "
                   "failed\\)\\.\n"
                   "The errors in its log, " +
                   log + ":\n(    [^\n]*\n)*    [^\n]*Address already in use[^\n]*\n" +
                   "(    [^\n]*\n)*The last lines of its log, " + log + ":\n    ")))
        << output;
    EXPECT_FALSE(ShowsAssistantMainWindow(sandbox_.Display()));
}

TEST_F(RunScriptTest, AServiceThatEndsBeforeAnsweringIsToldWithItsExitStatus) {
    auto first = sandbox_.Start({"build/service/app/VellixService"});
    ASSERT_TRUE(
        Eventually([&] { return sandbox_.ServiceRecord("pid") == std::to_string(first->Pid()); }));
    RunScript();

    EXPECT_EQ(script_->WaitForExit(std::chrono::seconds(60)), 75) << Output();
    EXPECT_NE(Output().find("VellixService could not start: it ended with exit status 75 (another "
                            "VellixService is running).\n"
                            "It wrote no log; what it printed is above.\n"),
              std::string::npos)
        << Output();
    EXPECT_EQ(first->Signal(SIGTERM), 0);
}

}  // namespace
}  // namespace vellix::testing
