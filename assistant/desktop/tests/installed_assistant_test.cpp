// VellixAssistant as `cmake --install --strip` (the README's install) puts it into a scratch
// prefix, started the way the desktop starts it: by the Exec lines of its menu and login entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "assistant_program_fixture.h"
#include "desktop_rig/rig_process.h"
#include "vorn/test_support/text_file.h"

namespace {

using DesktopRig::RigProcess;

const char* const kMenuEntry = "share/applications/vellix-assistant.desktop";
const char* const kLoginEntry = "etc/xdg/autostart/vellix-assistant.desktop";
const char* const kValidator = "/usr/bin/desktop-file-validate";
// A framework program that allows one instance only ends a second start with this status.
constexpr int kSecondInstance = 75;

// The keys of a desktop entry's one group.
std::map<std::string, std::string> EntryKeys(const std::string& path) {
    std::map<std::string, std::string> keys;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos && line[0] != '#') {
            keys[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return keys;
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream stream(text);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) {
        words.push_back(word);
    }
    return words;
}

// The fixture's folders stand for the user's; the program is the installed one.
class InstalledAssistantTest : public AssistantProgramFixture {
protected:
    void SetUp() override {
        RigProcess install(
            {VELLIX_CMAKE_COMMAND, "--install", VELLIX_BUILD_DIR, "--prefix", prefix_, "--strip"},
            {}, RigProcess::Collect::OutputAndErrors);
        const int status = install.WaitForExit(std::chrono::minutes(5));
        std::string output;
        for (const std::string& line : install.Lines()) {
            output += line + "\n";
        }
        ASSERT_EQ(status, 0) << output;
    }

    std::string Installed(const std::string& relative) const { return prefix_ + "/" + relative; }
    std::string Program() const { return Installed(VELLIX_ASSISTANT_FOLDER "/VellixAssistant"); }

    const std::string prefix_ = folder_.Path("prefix");
};

TEST_F(InstalledAssistantTest, MenuAndLoginEntriesStartTheInstalledProgram) {
    struct Case {
        const char* entry;
        const char* arguments;
    };
    // The menu shows the main window; a login start leaves it closed.
    for (const Case& c : {Case{kMenuEntry, " --mainwindow"}, Case{kLoginEntry, ""}}) {
        SCOPED_TRACE(c.entry);
        const std::string path = Installed(c.entry);
        ASSERT_TRUE(std::filesystem::is_regular_file(path));
        auto keys = EntryKeys(path);
        EXPECT_EQ(keys["Type"], "Application");
        EXPECT_EQ(keys["Name"], "VellixAssistant");
        EXPECT_EQ(keys["Exec"], Program() + c.arguments);
        EXPECT_EQ(keys["TryExec"], Program());
        EXPECT_EQ(keys["Icon"], "vellix-assistant");

        ASSERT_TRUE(std::filesystem::exists(kValidator))
            << kValidator << " is not installed (scripts/packages.txt)";
        RigProcess validate({kValidator, path}, {}, RigProcess::Collect::OutputAndErrors);
        EXPECT_EQ(validate.WaitForExit(), 0);
        for (const std::string& line : validate.Lines()) {
            ADD_FAILURE() << line;
        }
    }
    for (const char* icon :
         {"scalable/apps/vellix-assistant.svg", "24x24/apps/vellix-assistant.png"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(Installed("share/icons/hicolor/") + icon))
            << icon;
    }
}

// Started at login, the program comes up from its installed folder alone (the prefix's framework
// library, the font aliases beside it); the menu's start then brings up its main window.
TEST_F(InstalledAssistantTest, ALoginStartComesUpFromThePrefixAndTheMenuShowsItsMainWindow) {
    DesktopRig::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.Running()) << xvfb.Problem();
    std::vector<std::string> environment = Environment(xvfb.Display());
    environment.push_back("VELLIX_REPORT_FIRST_FRAME=1");
    const std::vector<std::string> loginStart = Words(EntryKeys(Installed(kLoginEntry))["Exec"]);
    const std::vector<std::string> menuStart = Words(EntryKeys(Installed(kMenuEntry))["Exec"]);
    ASSERT_FALSE(loginStart.empty());
    ASSERT_FALSE(menuStart.empty());

    RigProcess atLogin(loginStart, environment);
    ASSERT_TRUE(AwaitLog("enter qml instance provider")) << LogText();
    EXPECT_EQ(LogText().find("font aliases not loaded"), std::string::npos) << LogText();
    const std::string maps =
        Vorn::Testing::ReadText("/proc/" + std::to_string(atLogin.Pid()) + "/maps");
    EXPECT_EQ(maps.find(VELLIX_BUILD_DIR "/"), std::string::npos) << maps;
    std::istringstream mapped(maps);
    int frameworkMappings = 0;
    for (std::string line; std::getline(mapped, line);) {
        if (line.find("/libVorn.so") != std::string::npos) {
            ++frameworkMappings;
            EXPECT_NE(line.find(prefix_ + "/"), std::string::npos) << line;
        }
    }
    EXPECT_GT(frameworkMappings, 0) << maps;

    RigProcess fromMenu(menuStart, environment);
    EXPECT_EQ(fromMenu.WaitForExit(), kSecondInstance);
    EXPECT_TRUE(AwaitLog("main window shown")) << LogText();
    EXPECT_FALSE(atLogin
                     .WaitForLine([](const std::string& line) {
                         return line == "first frame of the main window";
                     })
                     .empty());
}

}  // namespace
