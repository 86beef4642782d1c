/*
 * Drives FunctionMagnifier by key actions and by direct calls to Activate and Deactivate, and
 * checks its events, its window monitor and the running plug-in processes. One class serves two
 * functions: saved index 1 is the magnifier in mode 0, index 2 the spotlight in mode 1. The index
 * goes into the settings before construction, and a plug-in that is to be found is installed
 * before the scan handed to SetPluginManager. Switches, notices, states and messages share one
 * event list, which fixes their order.
 */
#include "button/function_magnifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "button/no_desktop.h"
#include "button/plugin_folder.h"
#include "vorn/config/memory_configuration.h"
#include "vorn/process/process_finder.h"
#include "vorn/system/scope_guard.h"
#include "vorn/test_support/eventually.h"

namespace {

using libs::button::FunctionMagnifier;
using libs::button::HotKeyAction;

struct MagnifierFixture : ::testing::Test {
    const NoDesktop noDesktop;  // no windows

    // Each call overwrites the index in settings that functions made earlier in the test share.
    // Index 0 gives a function that starts unselected.
    std::unique_ptr<FunctionMagnifier> Make(int savedIndex) {
        settings->SetInt("FUNCTION.KEY_INDEX", savedIndex);
        auto function = std::make_unique<FunctionMagnifier>(settings, plugins.Programs());
        function->SetPluginManager(plugins.Scan());
        function->entryEnabled = true;
        function->openNoticeCallback = [this] { events.push_back("notice"); };
        function->functionSwitchedCallback = [this](int index) {
            events.push_back("switched " + std::to_string(index));
        };
        function->stateChangedCallback = [this](int index, bool on) {
            events.push_back("state " + std::to_string(index) + (on ? " on" : " off"));
        };
        function->toastCallback = [this](std::string_view text) { events.emplace_back(text); };
        return function;
    }

    std::shared_ptr<Vorn::MemoryConfiguration> settings =
        std::make_shared<Vorn::MemoryConfiguration>();
    PluginFolder plugins;
    std::vector<std::string> events;
};

// From the laser cursor: magnifier (1 saved), spotlight (2 saved), then back to the laser cursor
// without saving (the laser cursor saves its own index).
TEST_F(MagnifierFixture, SwitchPressesGoMagnifierSpotlightAndAway) {
    auto function = Make(0);
    EXPECT_FALSE(function->IsSelected());
    function->OnKeyReceived(HotKeyAction::NextFunction);
    EXPECT_EQ(settings->GetInt("FUNCTION.KEY_INDEX"), 1);
    function->OnKeyReceived(HotKeyAction::NextFunction);
    EXPECT_EQ(settings->GetInt("FUNCTION.KEY_INDEX"), 2);
    function->OnKeyReceived(HotKeyAction::NextFunction);
    EXPECT_FALSE(function->IsSelected());
    EXPECT_EQ(settings->GetInt("FUNCTION.KEY_INDEX"), 2);
    EXPECT_EQ(events, (std::vector<std::string>{"switched 1", "switched 2"}));

    auto spotlight = Make(2);
    EXPECT_TRUE(spotlight->IsSelected());
    EXPECT_EQ(spotlight->Mode(), 1);
}

TEST_F(MagnifierFixture, ADisabledFunctionKeyOnlyRaisesTheNotice) {
    auto function = Make(1);
    function->entryEnabled = false;
    function->OnKeyReceived(HotKeyAction::NextFunction);
    EXPECT_EQ(events, std::vector<std::string>{"notice"});
    EXPECT_EQ(function->Mode(), 0);
    EXPECT_TRUE(function->IsSelected());
    EXPECT_EQ(settings->GetInt("FUNCTION.KEY_INDEX"), 1);
}

// A plug-in that is missing, or that cannot be started, is told to the user; nothing is waited
// for after a failed start.
TEST_F(MagnifierFixture, AMissingOrUnstartablePlugInIsToldToTheUser) {
    // This function gets its scan before the plug-in is installed, so it reports the plug-in
    // missing; the state is still reported as on, after the message.
    auto missing = Make(1);
    missing->OnKeyReceived(HotKeyAction::FunctionOn);
    plugins.Install("DesktopMagnifier");
    // The launcher gets no user to start programs for, so the start fails although the plug-in is
    // found. The index is still 1 from Make, which makes this the magnifier; it keeps that mode
    // when the index becomes 2 below, as its message shows.
    FunctionMagnifier nobody(
        settings, std::make_shared<libs::button::SessionPrograms>([] { return std::nullopt; }));
    nobody.SetPluginManager(plugins.Scan());
    nobody.toastCallback = [this](std::string_view text) { events.emplace_back(text); };
    settings->SetInt("FUNCTION.KEY_INDEX", 2);
    FunctionMagnifier spotlight(
        settings, std::make_shared<libs::button::SessionPrograms>([] { return std::nullopt; }));
    spotlight.SetPluginManager(plugins.Scan());
    spotlight.toastCallback = nobody.toastCallback;
    // Neither function has a state callback, so each adds just its own message. The spotlight gets
    // past the search with only DesktopMagnifier installed, so both modes use the same plug-in.
    nobody.Activate();
    spotlight.Activate();
    EXPECT_FALSE(nobody.Manager().Monitor().IsWatching());
    EXPECT_EQ(events,
              (std::vector<std::string>{"未找到放大镜插件, 请重新安装VellixAssistant", "state 1 on",
                                        "(启用放大镜异常)", "(启用聚光灯异常)"}));
}

// A plug-in that ends at once is no longer waited for; one that shows no window is waited for
// until the function is switched off.
TEST_F(MagnifierFixture, TheWindowMonitorStopsWhenThereIsNothingToWaitFor) {
    plugins.Install("DesktopMagnifier");
    FunctionMagnifier quitting(settings, plugins.Programs(false));
    quitting.SetPluginManager(plugins.Scan());
    // Short intervals, set before Activate starts the watch, let the monitor notice the exit soon;
    // the 20 seconds below are only an upper bound.
    quitting.Manager().Monitor().SetIntervals(std::chrono::milliseconds(10),
                                              std::chrono::milliseconds(10));
    quitting.Activate();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (quitting.Manager().Monitor().IsWatching() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(quitting.Manager().Monitor().IsWatching());

    FunctionMagnifier windowless(settings, plugins.Programs(true));
    windowless.SetPluginManager(plugins.Scan());
    windowless.Activate();
    EXPECT_TRUE(windowless.Manager().Monitor().IsWatching());
    // The check follows without a pause, so Deactivate must have ended the watch by the time it
    // returns.
    windowless.Deactivate();
    EXPECT_FALSE(windowless.Manager().Monitor().IsWatching());
}

// Switching off after a restart of the service ends the plug-in the earlier run started; the
// program of that name in another folder keeps running.
TEST_F(MagnifierFixture, SwitchingOffEndsThePlugInAnEarlierRunStarted) {
    const auto program = plugins.Install("DesktopMagnifier");
    // The two copies share a file name and differ in folder, so ending processes by name alone
    // would take down this one as well.
    const auto elsewhere = plugins.InstallElsewhere("DesktopMagnifier");
    const auto strangers = plugins.Programs();
    const pid_t otherFolder = strangers->Start({elsewhere.string()});
    // Declared after strangers and otherFolder, so it runs before they are destroyed; it also ends
    // the process when the ASSERT below leaves the test early.
    const Vorn::ScopeGuard endStranger([&] { strangers->Kill(otherFolder); });
    // Held until the end of the test, so its destruction cannot be what ends the plug-in.
    auto earlierRun = Make(1);
    earlierRun->OnKeyReceived(HotKeyAction::FunctionOn);
    // Makes sure there is a plug-in to end; otherwise the empty result awaited below could come
    // from a failed start.
    ASSERT_EQ(Vorn::Processes::FindByExecutable(program.string()).size(), 1u);

    auto function = Make(1);  // the service started anew: its launcher knows of no plug-in
    function->OnKeyReceived(HotKeyAction::FunctionOff);
    EXPECT_TRUE(Vorn::Testing::Eventually(
        [&program] { return Vorn::Processes::FindByExecutable(program.string()).empty(); }));
    EXPECT_EQ(Vorn::Processes::FindByExecutable(elsewhere.string()),
              std::vector<pid_t>{otherFolder});
}

}  // namespace
