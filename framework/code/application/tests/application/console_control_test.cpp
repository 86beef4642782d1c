/*
 * Checks that console control codes and process signals both end as Shutdown calls on the
 * registered global application, which a FakeApplication counts. The first test calls the handler
 * directly, one code after another. The second starts a ConsoleSignalWatcher in a child process,
 * sends it real signals and hands the outcome back as the exit code.
 */
#include "vorn/application/console_control.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "application/fake_application.h"
#include "vorn/application/global_application.h"

namespace {

TEST(ConsoleControlTest, OnlyInterruptBreakAndCloseRequestAShutdown) {
    VornTest::FakeApplication application;
    Vorn::SetGlobalApplication(&application);
    const struct {
        uint32_t control;
        bool handled;
    } cases[] = {{Vorn::ConsoleInterrupt, true}, {Vorn::ConsoleBreak, true},
                 {Vorn::ConsoleClose, true},     {3, false},
                 {Vorn::ConsoleLogoff, false},   {Vorn::ConsoleShutdown, false}};
    // The count runs on across the cases: it reaches 3 after the close code and must stay there,
    // so a refused code that still asked for a shutdown would show.
    int expectedShutdowns = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(Vorn::HandleConsoleControl(c.control), c.handled) << c.control;
        expectedShutdowns += c.handled ? 1 : 0;
        EXPECT_EQ(application.shutdowns, expectedShutdowns) << c.control;
    }
    Vorn::SetGlobalApplication(nullptr);
    // With no application registered, an interrupt still counts as handled.
    EXPECT_TRUE(Vorn::HandleConsoleControl(Vorn::ConsoleInterrupt));
}

// Runs in a child process, which the signals may reach without disturbing the test program.
int SignalsBecomeShutdownRequests() {
    VornTest::FakeApplication application;
    Vorn::SetGlobalApplication(&application);
    Vorn::ConsoleSignalWatcher watcher;
    if (!watcher.Start()) {
        return 2;
    }
    int sent = 0;
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        ::kill(::getpid(), signalNumber);
        ++sent;
        // Generous safety net only; the request normally arrives at once.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Waiting here ties each request to its own signal, since the next one is sent only once
        // the count has caught up or the deadline has passed.
        while (application.shutdowns < sent && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    watcher.Stop();
    return application.shutdowns == 3 ? 0 : 1;
}

TEST(ConsoleControlDeathTest, TerminationSignalsBecomeShutdownRequests) {
    // The helper only returns a number, so std::exit turns it into the exit status that the death
    // test compares.
    EXPECT_EXIT(std::exit(SignalsBecomeShutdownRequests()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
