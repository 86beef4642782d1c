/*
 * Checks which installed program stands behind each built-in application name. Each Desktop writes
 * launchers and association lists into temporary folders and installs a process-wide session-user
 * lookup whose environment points there; StartMenuApps then resolves names through it. The tests
 * compare the program found with the one expected, first for the text editor and its association
 * lists, then for the programs chosen by category. Because the lookup is shared, the Desktop made
 * last is the one that names are resolved against.
 */
#include "libs/common/utils/builtin_apps.h"

#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "libs/common/utils/session.h"
#include "libs/common/utils/start_menu_apps.h"
#include "vorn/process/session_user.h"
#include "vorn/test_support/temp_folder.h"

namespace {

using libs::common::utils::StartMenuApps;

using Files = std::vector<std::pair<std::string, std::string>>;

// A desktop of the test's own in temporary XDG folders: the user's data and configuration folders
// (data/, config/), the system's (system/, sysconfig/), programs on the user's PATH (bin/) and the
// desktop "Test". The built-in names are read from it as the session's user sees them.
class Desktop {
public:
    explicit Desktop(const Files& files) : folder_("vorn-builtins") {
        // Each desktop has the same programs, so cases differ only in their launchers and lists.
        // The name "not-installed", used by one case below, must stay out of this list.
        for (const char* program :
             {"editor-a", "editor-b", "vim-like", "calc-app", "other-calc", "paint-app",
              "viewer-app", "monitor-app", "monitor-tty", "usage-app"}) {
            folder_.Write("bin/" + std::string(program), "#!/bin/sh\n");
            // A search of PATH takes only executable files, so without this mode the launchers
            // would point at programs that cannot be run.
            chmod(folder_.Path("bin/" + std::string(program)).c_str(), 0755);
        }
        for (const auto& file : files) {
            folder_.Write(file.first, file.second);
        }
        // These values replace the folders of the machine running the test, so its own launchers
        // and defaults cannot decide a result. The first desktop name, Test, is what makes
        // test-mimeapps.list, in lower case, the desktop's own list.
        const std::vector<std::string> environment = {
            "PATH=" + folder_.Path("bin"),
            "XDG_DATA_HOME=" + folder_.Path("data"),
            "XDG_DATA_DIRS=" + folder_.Path("system"),
            "XDG_CONFIG_HOME=" + folder_.Path("config"),
            "XDG_CONFIG_DIRS=" + folder_.Path("sysconfig"),
            "XDG_CURRENT_DESKTOP=Test:Other",
        };
        // The lambda keeps its own copy of the environment because it is called after this
        // constructor has returned. The user is the one running the test, with only the
        // environment replaced.
        libs::common::utils::SetSessionUserLookup(
            [environment] { return Vorn::Processes::DescribeUser(getuid(), environment); });
    }
    // Clears the lookup before the folder member is destroyed, so no later lookup is sent to
    // folders that are gone.
    ~Desktop() { libs::common::utils::SetSessionUserLookup({}); }

    // The program a built-in name starts, or nothing when the name is not known.
    std::optional<std::string> ProgramOf(const std::string& name) const {
        // A new StartMenuApps for each question, so an answer does not lean on an object made for
        // an earlier desktop.
        const auto app = StartMenuApps().Find(name);
        return app ? std::make_optional(app->target) : std::nullopt;
    }

private:
    Vorn::Testing::TempFolder folder_;
};

// The extra text lands at the end of the same group, so it must be whole lines, each with its line
// break. For "calc-app" the Exec line is "calc-app %F", while the tests expect the bare "calc-app"
// as target: the field code is not part of it.
std::string Launcher(const std::string& exec, const std::string& extra = {}) {
    return "[Desktop Entry]\nType=Application\nName=" + exec + "\nExec=" + exec + " %F\n" + extra;
}

std::string Defaults(const std::string& ids, const std::string& more = {}) {
    return "[Default Applications]\ntext/plain=" + ids + "\n" + more;
}

// Plain text comes second on purpose: a reader that looked only at the first type would miss it.
const std::string kOpensText = "MimeType=text/x-c;text/plain;\n";

// The note pad is the desktop's default application for plain text, as the mimeapps.list files
// say it in their order; without a default, an application that opens plain text.
TEST(BuiltinAppsTest, TheNotePadIsTheDefaultApplicationForPlainText) {
    struct Case {
        const char* what;
        Files files;
        std::optional<std::string> program;
    };
    // Neither launcher declares a MIME type, so in the cases built on these an editor can be
    // chosen only through a list. With no list at all the answer is nothing, as the last case
    // shows.
    const Files editors = {{"system/applications/editor-a.desktop", Launcher("editor-a")},
                           {"system/applications/editor-b.desktop", Launcher("editor-b")}};
    // Takes the files by value and appends the two editors, so the shared list stays unchanged
    // from case to case.
    auto with = [&editors](Files more) {
        more.insert(more.end(), editors.begin(), editors.end());
        return more;
    };
    // Most cases set the losing editor up so that a wrong order would pick it. In the removal
    // case, for example, the system's list names editor-a and both launchers open plain text, but
    // the user's removal strikes editor-a out, which leaves editor-b.
    const std::vector<Case> cases = {
        {"no list: what opens plain text",
         {{"system/applications/editor-a.desktop", Launcher("editor-a")},
          {"system/applications/editor-b.desktop", Launcher("editor-b", kOpensText)}},
         "editor-b"},
        {"the user's list before the system's",
         with({{"config/mimeapps.list", Defaults("editor-a.desktop")},
               {"system/applications/mimeapps.list", Defaults("editor-b.desktop")}}),
         "editor-a"},
        {"the configuration folders before the application folders",
         with({{"sysconfig/mimeapps.list", Defaults("editor-b.desktop")},
               {"data/applications/mimeapps.list", Defaults("editor-a.desktop")}}),
         "editor-b"},
        {"the desktop's own list first",
         with({{"config/mimeapps.list", Defaults("editor-a.desktop")},
               {"config/test-mimeapps.list", Defaults("editor-b.desktop")}}),
         "editor-b"},
        {"an application that is not installed is passed over",
         with({{"config/mimeapps.list", Defaults("gone.desktop;editor-b.desktop;")}}), "editor-b"},
        {"so is one that runs in a terminal",
         with({{"config/mimeapps.list", Defaults("vim-like.desktop;editor-a.desktop")},
               {"system/applications/vim-like.desktop", Launcher("vim-like", "Terminal=true\n")}}),
         "editor-a"},
        {"so is one whose program is missing",
         with({{"config/mimeapps.list", Defaults("broken.desktop;editor-b.desktop")},
               {"system/applications/broken.desktop", Launcher("not-installed")}}),
         "editor-b"},
        {"a removal by the user outweighs the system's default",
         {{"config/mimeapps.list", "[Removed Associations]\ntext/plain=editor-a.desktop\n"},
          {"sysconfig/mimeapps.list", Defaults("editor-a.desktop")},
          {"system/applications/editor-a.desktop", Launcher("editor-a", kOpensText)},
          {"system/applications/editor-b.desktop", Launcher("editor-b", kOpensText)}},
         "editor-b"},
        {"an added association before what the launchers say",
         {{"config/mimeapps.list", "[Added Associations]\ntext/plain=editor-b.desktop;\n"},
          {"system/applications/editor-a.desktop", Launcher("editor-a", kOpensText)},
          {"system/applications/editor-b.desktop", Launcher("editor-b")}},
         "editor-b"},
        {"the user's launcher of an id hides the system's",
         with({{"config/mimeapps.list", Defaults("editor-a.desktop")},
               {"data/applications/editor-a.desktop", Launcher("editor-b")}}),
         "editor-b"},
        {"nothing opens plain text", editors, std::nullopt},
    };
    for (const Case& c : cases) {
        // Made and destroyed within one round, so each case starts with an empty folder and its
        // own lookup.
        const Desktop desktop(c.files);
        // Both names stand for the same built-in and must give the same program.
        EXPECT_EQ(desktop.ProgramOf("记事本"), c.program) << c.what;
        EXPECT_EQ(desktop.ProgramOf("notepad.exe"), c.program) << c.what;
    }
}

// The calculator, the paint program and the task manager are the desktop's programs of those
// categories (a raster graphics viewer is no paint program), the user's own first; a kind the
// desktop lacks is not known, so that asking for it fails instead of starting nothing.
TEST(BuiltinAppsTest, TheOtherBuiltInsAreTheDesktopsProgramsOfTheirCategories) {
    // The wrong candidates have ids that sort before the right ones, so picking by name order
    // would fail. a-calc loses to my-calc because the latter lies in the user's data folder;
    // a-viewer has the Viewer category; a-top runs in a terminal; a-usage has Monitor without
    // System.
    const Desktop desktop({
        {"data/applications/my-calc.desktop",
         Launcher("calc-app", "Categories=Utility;Calculator;\n")},
        {"system/applications/a-calc.desktop", Launcher("other-calc", "Categories=Calculator;\n")},
        {"system/applications/a-viewer.desktop",
         Launcher("viewer-app", "Categories=Graphics;RasterGraphics;Viewer;\n")},
        {"system/applications/paint.desktop",
         Launcher("paint-app", "Categories=Graphics;2DGraphics;RasterGraphics;\n")},
        {"system/applications/a-top.desktop",
         Launcher("monitor-tty", "Categories=System;Monitor;\nTerminal=true\n")},
        {"system/applications/a-usage.desktop", Launcher("usage-app", "Categories=Monitor;\n")},
        {"system/applications/monitor.desktop",
         Launcher("monitor-app", "Categories=System;Monitor;\n")},
    });
    EXPECT_EQ(desktop.ProgramOf("calc.exe"), "calc-app");
    EXPECT_EQ(desktop.ProgramOf("mspaint.exe"), "paint-app");
    EXPECT_EQ(desktop.ProgramOf("taskmgr.exe"), "monitor-app");
    // The entry found also carries the path of its launcher file, which shows which desktop file
    // was chosen and not just which program.
    EXPECT_THAT(StartMenuApps().Find("mspaint.exe")->path, ::testing::EndsWith("/paint.desktop"));

    // Replaces the lookup of the desktop above, which is still alive but must not be asked again
    // from here on. Its only launcher has Monitor without System, which is not enough for a task
    // manager.
    const Desktop bare(
        {{"system/applications/a-usage.desktop", Launcher("usage-app", "Categories=Monitor;\n")}});
    const StartMenuApps apps;
    for (const char* name : {"calc.exe", "mspaint.exe", "notepad.exe", "记事本", "taskmgr.exe"}) {
        EXPECT_FALSE(apps.Contains(name)) << name;
        EXPECT_FALSE(apps.Launch(name)) << name;
    }
    // These two names need no launcher: they are known even on a desktop that has no browser entry
    // in its folders.
    EXPECT_TRUE(apps.Contains("浏览器"));
    EXPECT_TRUE(apps.Contains("开始菜单"));
}

}  // namespace
