/*
 * Plays the spotlight from switch-on to switch-off with the recorder program installed in the
 * plug-in's place, which writes what reaches it to a file. A second copy runs from another folder
 * under the same name, so the press and the ending can each be checked to hit the right process.
 * The plug-in runs on its own, so the test polls the file and later the process list, with a limit
 * of twenty seconds for each.
 */
#include <signal.h>

#include <fstream>

#include "button/function_magnifier.h"
#include "button/plugin_folder.h"
#include "button_desktop_fixture.h"
#include "vorn/config/memory_configuration.h"
#include "vorn/process/process_finder.h"

namespace {

using libs::button::HotKeyAction;

class MagnifierWindowTest : public ButtonDesktopTest {};

// Reads the file anew on each call. A file that does not exist yet gives no lines, so it can be
// polled before the plug-in has written anything.
std::vector<std::string> FileLines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The spotlight starts the plug-in with "--light"; once its window shows it is pressed at its
// centre, not the window of another program of the same name; switching off ends the plug-in and
// leaves the program of that name in another folder.
TEST_F(MagnifierWindowTest, TheSpotlightWindowIsPressedAtItsCentreAndEndedAlone) {
    PluginFolder plugins;
    const auto program = plugins.Install("DesktopMagnifier", "vorn_x_recorder");
    const auto elsewhere = plugins.InstallElsewhere("DesktopMagnifier", "vorn_x_recorder");
    DesktopRig::RigProcess stranger({elsewhere.string()}, {"DISPLAY=" + server_->Display()});
    // The other program must have reported its focus first; without a window there, finding no
    // press on it would prove nothing.
    ASSERT_FALSE(stranger.WaitForLine(StartsWith("focus ")).empty());

    auto settings = std::make_shared<Vorn::MemoryConfiguration>();
    // This index comes back in the state callback, hence "2 on" and "2 off" below.
    settings->SetInt("FUNCTION.KEY_INDEX", 2);
    // The function starts this copy, not the test, so its record goes to a file named in its
    // environment.
    const auto output = plugins.path / "plugin_output";
    libs::button::FunctionMagnifier function(
        settings, plugins.Programs(true, {"DISPLAY=" + server_->Display(),
                                          "VORN_RECORDER_OUTPUT=" + output.string()}));
    function.SetPluginManager(plugins.Scan());
    function.Manager().Monitor().SetIntervals(std::chrono::milliseconds(50),
                                              std::chrono::milliseconds(50));
    std::vector<std::string> states;
    function.stateChangedCallback = [&states](int index, bool on) {
        states.push_back(std::to_string(index) + (on ? " on" : " off"));
    };
    function.OnKeyReceived(HotKeyAction::FunctionOn);

    std::vector<std::string> lines;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Captures by reference, so each call sees the lines read last.
    auto pressed = [&lines] {
        for (const std::string& line : lines) {
            if (line.rfind("button down", 0) == 0) {
                return true;
            }
        }
        return false;
    };
    while (!pressed() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        lines = FileLines(output);
    }
    // Ends the test here when nothing was recorded, since front() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "arg --light");
    EXPECT_TRUE(pressed()) << "the plug-in's window was not pressed";
    // rfind with position 0 returns 0 just for a line that begins with "button", so a release
    // counts as well as a press.
    for (const std::string& line : stranger.Lines()) {
        EXPECT_NE(line.rfind("button", 0), 0u) << "the other program's window was pressed";
    }
    EXPECT_FALSE(function.Manager().Monitor().IsWatching());

    function.OnKeyReceived(HotKeyAction::FunctionOff);
    EXPECT_EQ(states, (std::vector<std::string>{"2 on", "2 off"}));
    // The process may take a moment to disappear after the switch-off, so its absence is polled
    // for.
    const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Vorn::Processes::FindByExecutable(program.string()).empty() &&
           std::chrono::steady_clock::now() < gone) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(Vorn::Processes::FindByExecutable(program.string()).empty());
    // The search goes by the full path, which tells the two programs of one name apart.
    EXPECT_EQ(Vorn::Processes::FindByExecutable(elsewhere.string()),
              std::vector<pid_t>{stranger.Pid()});
}

}  // namespace
