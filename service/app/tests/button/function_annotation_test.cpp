#include "button/function_annotation.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <stdexcept>

#include "button/plugin_folder.h"
#include "vorn/config/memory_configuration.h"
#include "vorn/process/process_finder.h"
#include "vorn/system/scope_guard.h"
#include "vorn/test_support/eventually.h"

namespace {

using libs::button::FunctionAnnotation;
using libs::button::HotKeyAction;

// A settings store whose writes fail, as a full disk or a read-only file would.
class RefusingSettings : public Vorn::MemoryConfiguration {
public:
    void SetInt(const std::string&, const int&) override { throw std::runtime_error("read-only"); }
    void SetRaws(const std::vector<std::pair<std::string, std::string>>&) override {
        throw std::runtime_error("read-only");
    }
};

struct AnnotationFixture : ::testing::Test {
    std::shared_ptr<FunctionAnnotation> Make() {
        auto function = std::make_shared<FunctionAnnotation>(settings, plugins.Programs());
        function->SetPluginManager(plugins.Scan());
        function->toastCallback = [this](std::string_view text) { toasts.emplace_back(text); };
        return function;
    }

    std::shared_ptr<Vorn::MemoryConfiguration> settings =
        std::make_shared<Vorn::MemoryConfiguration>();
    PluginFolder plugins;
    std::vector<std::string> toasts;
};

// The saved brush decides the plug-in's arguments; indexes outside the tables fall back.
TEST_F(AnnotationFixture, ThePlugInIsStartedWithTheSavedBrush) {
    struct Case {
        int color, brush;
        std::vector<std::string> arguments;
    };
    const std::vector<Case> cases = {
        {-1, -1, {"--color", "#306ED9", "--thickness", "4"}},  // nothing saved
        {0, 2, {"--color", "#FF1200", "--thickness", "8"}},
        {12, 7, {"--color", "#306ED9", "--thickness", "2"}},
    };
    plugins.Install("DesktopAnnotation");
    for (const Case& c : cases) {
        settings = std::make_shared<Vorn::MemoryConfiguration>();
        if (c.color >= 0) {
            settings->SetInt("ANNOTATION.COLOR", c.color);
            settings->SetInt("ANNOTATION.BRUSH", c.brush);
        }
        std::filesystem::remove(plugins.record);
        auto function = Make();
        function->OnKeyReceived(HotKeyAction::ToggleAnnotation);
        EXPECT_EQ(plugins.RecordedArguments(), c.arguments) << c.color;
        EXPECT_TRUE(function->IsActive());
        function->Deactivate();
        // The plug-in is sent its end, not waited for: the next case's toggle would otherwise find
        // it still running on a busy machine and end it instead of starting one.
        EXPECT_TRUE(Vorn::Testing::Eventually([&] { return !function->IsActive(); }));
    }
    EXPECT_TRUE(toasts.empty());
}

// After a restart of the service the toggle ends the plug-in the earlier run started, and starts
// no second one while it runs; the same program in another folder, and the plug-in's program run
// by another account, keep running.
TEST_F(AnnotationFixture, TheToggleEndsTheUsersPlugInWhoeverStartedIt) {
    const auto program = plugins.Install("DesktopAnnotation");
    const auto elsewhere = plugins.InstallElsewhere("DesktopAnnotation");
    const auto strangers = plugins.Programs();
    const pid_t otherFolder = strangers->Start({elsewhere.string()});
    const auto nobody = plugins.ProgramsOfNobody();
    const pid_t otherAccount = nobody ? nobody->Start({program.string()}) : 0;
    const Vorn::ScopeGuard endStrangers([&] {
        strangers->Kill(otherFolder);
        if (nobody) {
            nobody->Kill(otherAccount);
        }
    });
    auto runs = [](const std::filesystem::path& path, pid_t pid) {
        const auto found = Vorn::Processes::FindByExecutable(path.string());
        return std::find(found.begin(), found.end(), pid) != found.end();
    };
    ASSERT_TRUE(Vorn::Testing::Eventually([&] { return runs(elsewhere, otherFolder); }));
    ASSERT_TRUE(!nobody || Vorn::Testing::Eventually([&] { return runs(program, otherAccount); }));
    ASSERT_TRUE(Vorn::Testing::Eventually([&] { return std::filesystem::exists(plugins.record); }));
    std::filesystem::remove(plugins.record);  // the other folder's program wrote it

    Make()->OnKeyReceived(HotKeyAction::ToggleAnnotation);  // the earlier run
    ASSERT_FALSE(plugins.RecordedArguments().empty());
    const auto mine = [&program] {
        return Vorn::Processes::FindByExecutableAs(program.string(), getuid());
    };
    ASSERT_TRUE(Vorn::Testing::Eventually([&] { return mine().size() == 1; }));

    auto function = Make();  // the service started anew: its launcher knows of no plug-in
    EXPECT_TRUE(function->IsActive());
    function->Activate();
    EXPECT_EQ(mine().size(), 1u) << "a second plug-in was started";
    function->OnKeyReceived(HotKeyAction::ToggleAnnotation);
    EXPECT_TRUE(Vorn::Testing::Eventually([&] { return mine().empty(); }));
    EXPECT_FALSE(function->IsActive());
    EXPECT_TRUE(runs(elsewhere, otherFolder)) << "the program of another folder was ended";
    EXPECT_TRUE(!nobody || runs(program, otherAccount)) << "another account's program was ended";

    function->OnKeyReceived(HotKeyAction::ToggleAnnotation);  // started again
    EXPECT_TRUE(function->IsActive());
    EXPECT_EQ(mine().size(), 1u);
    function->Deactivate();
}

// A plug-in that ended by itself (closed by the user) counts as not running: the next toggle
// starts it again.
TEST_F(AnnotationFixture, APlugInThatEndedIsStartedAgain) {
    plugins.Install("DesktopAnnotation");
    FunctionAnnotation function(settings, plugins.Programs(false));
    function.SetPluginManager(plugins.Scan());
    for (int start = 0; start < 2; ++start) {
        std::filesystem::remove(plugins.record);
        function.OnKeyReceived(HotKeyAction::ToggleAnnotation);
        EXPECT_FALSE(plugins.RecordedArguments().empty()) << "start " << start;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (function.IsActive() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_FALSE(function.IsActive());
    }
}

TEST_F(AnnotationFixture, AMissingPlugInIsToldToTheUser) {
    auto notInstalled = Make();
    notInstalled->OnKeyReceived(HotKeyAction::ToggleAnnotation);
    const auto program = plugins.Install("DesktopAnnotation");
    auto deleted = Make();
    std::filesystem::remove(program);
    deleted->OnKeyReceived(HotKeyAction::ToggleAnnotation);
    EXPECT_FALSE(deleted->IsActive());
    EXPECT_EQ(toasts, std::vector<std::string>(2, "未安装批注插件，请重新安装VellixAssistant"));
}

// A plug-in that cannot be started (here: nobody is logged on) is told to the user.
TEST_F(AnnotationFixture, APlugInThatCannotStartIsToldToTheUser) {
    plugins.Install("DesktopAnnotation");
    FunctionAnnotation function(
        settings, std::make_shared<libs::button::SessionPrograms>([] { return std::nullopt; }));
    function.SetPluginManager(plugins.Scan());
    function.toastCallback = [this](std::string_view text) { toasts.emplace_back(text); };
    function.OnKeyReceived(HotKeyAction::ToggleAnnotation);
    EXPECT_FALSE(function.IsActive());
    EXPECT_EQ(toasts, std::vector<std::string>{"批注插件异常,请重启电脑后重试"});
}

// Colour presses wrap within the table and are saved only when someone listens for the brush.
TEST_F(AnnotationFixture, ColourPressesCycleAndAreSavedWhenListenedFor) {
    settings->SetInt("ANNOTATION.COLOR", 7);
    auto function = Make();
    function->SetColorChordDelay(std::chrono::milliseconds(1));
    function->OnKeyReceived(HotKeyAction::SwitchColor);
    EXPECT_EQ(function->GetColor(), 0);
    EXPECT_EQ(settings->GetInt("ANNOTATION.COLOR"), 7);  // nobody listened

    int changes = 0;
    function->brushChangedCallback = [&changes] { ++changes; };
    function->OnKeyReceived(HotKeyAction::SwitchColor);
    EXPECT_EQ(FunctionAnnotation::GetColorString(function->GetColor()), "#FF8B00");
    EXPECT_EQ(settings->GetInt("ANNOTATION.COLOR"), 1);
    EXPECT_EQ(changes, 1);

    settings->SetInt("ANNOTATION.COLOR", 12);
    auto outside = Make();
    outside->OnKeyReceived(HotKeyAction::SwitchColor);
    EXPECT_EQ(outside->GetColor(), 5);  // 13 AND 7
}

TEST_F(AnnotationFixture, SettersKeepTheLowBitsAndSaveThem) {
    auto function = Make();
    function->SetColor(65539);
    function->SetThickness(258);
    EXPECT_EQ(function->GetColor(), 3);
    EXPECT_EQ(function->GetThickness(), 2);
    EXPECT_EQ(settings->GetInt("ANNOTATION.COLOR"), 3);
    EXPECT_EQ(settings->GetInt("ANNOTATION.BRUSH"), 2);
}

// A store that refuses writes, or none at all, costs the saving only: the brush still changes.
TEST_F(AnnotationFixture, AFailingSettingsStoreIsSurvived) {
    for (auto store : {std::shared_ptr<Vorn::Configuration>(std::make_shared<RefusingSettings>()),
                       std::shared_ptr<Vorn::Configuration>()}) {
        FunctionAnnotation function(store, plugins.Programs());
        function.brushChangedCallback = [] {};
        EXPECT_NO_THROW(function.SetColor(4));
        EXPECT_NO_THROW(function.SetThickness(0));
        EXPECT_NO_THROW(function.OnKeyReceived(HotKeyAction::SwitchColor));
        EXPECT_EQ(function.GetColor(), 5);
    }
}

}  // namespace
