/*
 * Checks the way from a launcher file to a running program: an Exec line is split into arguments,
 * folders are scanned into a list of names, StartMenuApps looks a name up, and Launch starts the
 * program for the session user. The launch tests let a recording program stand in for real
 * applications: they write launchers into the fixture's data folders, build StartMenuApps, launch
 * by name, wait for the record file and read from it how the program was run. The fixture's folder
 * is shared by the suite, so launchers written by one test are still there for the next.
 */
#include "libs/common/utils/start_menu_apps.h"

#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "libs/common/utils/desktop_entry.h"
#include "libs/common/utils/session.h"
#include "libs/common/utils/shell_execute.h"
#include "libs/common/utils/web_search.h"
#include "utils_desktop_fixture.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/text_file.h"

namespace {

using libs::common::utils::AppList;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The extra text goes after the Exec line, inside the same group, so a caller can add whole keys;
// each one needs its own line end.
std::string Launcher(const std::string& name, const std::string& exec,
                     const std::string& extra = {}) {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + extra;
}

std::vector<std::string> Names(const AppList& apps) {
    std::vector<std::string> names;
    for (const auto& app : apps) {
        names.push_back(app.first);
    }
    return names;
}

TEST(DesktopEntryTest, SplitsExecLinesIntoArgumentVectors) {
    struct Case {
        std::string exec;
        std::optional<std::vector<std::string>> arguments;
        libs::common::utils::ExecFields fields{};
    };
    // File and URL codes such as %U vanish, and %i and %c vanish too when their field is empty.
    // With the fields of the last case %i grows into two arguments, --icon and pen, while a quoted
    // %c stays as written. Shell characters are plain text, since no shell reads the line, and an
    // unclosed quote gives no vector at all.
    const Case cases[] = {
        {"gedit %U", std::vector<std::string>{"gedit"}},
        {"/opt/app/run --new-window %f", std::vector<std::string>{"/opt/app/run", "--new-window"}},
        {"\"/opt/my app/run\" \"a \\\"quoted\\\" word\"",
         std::vector<std::string>{"/opt/my app/run", "a \"quoted\" word"}},
        {"app --rate=100%% %i %c", std::vector<std::string>{"app", "--rate=100%"}},
        {"app; rm -rf / $(id)", std::vector<std::string>{"app;", "rm", "-rf", "/", "$(id)"}},
        {"\"unbalanced", std::nullopt},
        {"app %i --name=%c %k \"%c\"",
         std::vector<std::string>{"app", "--icon", "pen", "--name=Pen", "/x/pen.desktop", "%c"},
         {"Pen", "pen", "/x/pen.desktop"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(libs::common::utils::SplitExec(c.exec, c.fields), c.arguments) << c.exec;
    }
}

TEST(StartMenuScanTest, TakesLaunchableApplicationsOnceInWalkOrder) {
    Vorn::Testing::TempFolder folder("vorn-apps");
    folder.Write("apps/editor.desktop",
                 Launcher("Text Editor", "editor %F", "Name[zh_CN]=文本编辑器\n"));
    folder.Write("apps/sub/editor-copy.desktop", Launcher("Text Editor", "other-editor"));
    folder.Write("apps/hidden.desktop", Launcher("Hidden", "hidden", "NoDisplay=true\n"));
    folder.Write("apps/link.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://x/\n");
    folder.Write("apps/upper.DESKTOP", Launcher("Upper", "upper"));
    folder.Write("apps/noexec.desktop", "[Desktop Entry]\nType=Application\nName=NoExec\n");

    const AppList apps = libs::common::utils::ScanShortcuts(folder.Path("apps"));
    const auto names = Names(apps);
    // The editor file gives its Name, its translated name and its file name without the extension;
    // the copy adds just editor-copy, because its Name is taken already. The hidden launcher, the
    // link, the one without Exec and the one with an upper-case extension give nothing.
    EXPECT_THAT(names, ::testing::UnorderedElementsAre("Text Editor", "文本编辑器", "editor",
                                                       "editor-copy"));
    for (const auto& app : apps) {
        if (app.first == "Text Editor") {
            // The first file met keeps the name; which one the walk meets first is its own order.
            EXPECT_THAT(app.second.path, ::testing::AnyOf(HasSubstr("editor.desktop"),
                                                          HasSubstr("editor-copy.desktop")));
        }
        // This name stands in one file alone, so its target is certain whatever the walk order.
        // The %F of its Exec line leaves no argument.
        if (app.first == "文本编辑器") {
            EXPECT_EQ(app.second.target, "editor");
            EXPECT_TRUE(app.second.arguments.empty());
        }
    }

    // Folders that cannot be walked give nothing and throw nothing.
    EXPECT_TRUE(libs::common::utils::ScanShortcuts(folder.Path("missing")).empty());
    // The path exists but is a file, so there is no folder to walk.
    EXPECT_TRUE(libs::common::utils::ScanShortcuts(folder.Path("apps/editor.desktop")).empty());
}

TEST(StartMenuScanTest, BuiltInNamesWinAndTheMenuNameIsAlwaysThere) {
    // The first list holds the built-in names and the second the scanned ones. The name in both
    // must keep the first list's target, editor, and not other-notes.
    const libs::common::utils::StartMenuApps apps(
        {{"记事本", {"/usr/share/applications/editor.desktop", "editor", {}}}},
        {{"记事本", {"/x/notes.desktop", "other-notes", {}}}, {"Calendar", {"/x/c", "cal", {}}}});
    EXPECT_EQ(apps.Find("记事本")->target, "editor");
    EXPECT_EQ(apps.Find("Calendar")->target, "cal");
    EXPECT_TRUE(apps.Contains("开始菜单"));
    // The menu is a known name without a program behind it, so Contains and Find differ here on
    // purpose.
    EXPECT_FALSE(apps.Find("开始菜单"));
    EXPECT_FALSE(apps.Contains("calendar"));  // names compare byte for byte
    EXPECT_FALSE(apps.Launch("Unknown"));
}

// Without a desktop user there is no program of the built-in kinds to name: the browser's name and
// the menu stay.
TEST(StartMenuScanTest, NobodyLoggedOnLeavesTheBrowserAndTheMenu) {
    libs::common::utils::SetSessionUserLookup([] { return std::nullopt; });
    const libs::common::utils::StartMenuApps apps;
    EXPECT_TRUE(apps.Contains("开始菜单"));
    EXPECT_EQ(apps.Find("浏览器")->target,
              std::string("https://") + libs::common::utils::WebSearchHost());
    EXPECT_FALSE(apps.Contains("calc.exe"));
    EXPECT_FALSE(apps.Launch("浏览器"));  // nobody to open it for
    // The lookup is shared by the whole test program, so the one that finds nobody must not
    // outlive this test.
    libs::common::utils::SetSessionUserLookup({});
}

class StartMenuLaunchTest : public UtilsDesktopTest {};

TEST_F(StartMenuLaunchTest, LaunchesTheUsersApplicationsAsTheUser) {
    // A program on the user's PATH, named by a launcher in the user's own application folder.
    const std::string program = Folder().Path("bin/recorder-app");
    // The link gives the recording program the name that the launcher asks for, and bin comes
    // first on the PATH the fixture sets.
    ASSERT_EQ(symlink(DesktopRig::RigProgram("vorn_record_args").c_str(), program.c_str()), 0);
    Folder().Write("data/applications/recorder.desktop",
                   Launcher("Recorder", "recorder-app --title \"two words\" %u"));
    // Same file name in the system folder: the user's own launcher has to win, or the program
    // shadowed would be looked for and the start would fail.
    Folder().Write("system/applications/recorder.desktop", Launcher("Recorder", "shadowed"));

    // Built after the launchers are written, because the folders are read when the object is made.
    const libs::common::utils::StartMenuApps apps;
    ASSERT_TRUE(apps.Contains("Recorder"));
    EXPECT_TRUE(apps.Launch("Recorder"));
    // Launch does not wait for the program to do its work, so the record may appear a little after
    // it returns.
    ASSERT_TRUE(Vorn::Testing::Eventually([] { return access(RecordFile().c_str(), F_OK) == 0; }));
    const std::string record = Vorn::Testing::ReadText(RecordFile());
    EXPECT_THAT(record, HasSubstr("uid=" + std::to_string(getuid()) + "\n"));
    // The quotes are gone and the two words arrive as one argument.
    EXPECT_THAT(record, HasSubstr("arg=--title\narg=two words\n"));
    EXPECT_THAT(record, ::testing::Not(HasSubstr("%u")));
}

// "记事本" starts the user's default text editor, as the user.
TEST_F(StartMenuLaunchTest, TheNotePadStartsTheUsersTextEditor) {
    const std::string program = Folder().Path("bin/text-editor");
    ASSERT_EQ(symlink(DesktopRig::RigProgram("vorn_record_args").c_str(), program.c_str()), 0);
    Folder().Write(
        "data/applications/text-editor.desktop",
        Launcher("Text Editor", "text-editor --new-window %F", "MimeType=text/plain;\n"));
    // A second program for text/plain makes the choice real: the --new-window argument checked
    // below belongs to the default named in mimeapps.list, not to this one.
    Folder().Write("system/applications/other-editor.desktop",
                   Launcher("Other Editor", "recorder-app", "MimeType=text/plain;\n"));
    Folder().Write("config/mimeapps.list",
                   "[Default Applications]\ntext/plain=text-editor.desktop\n");

    EXPECT_TRUE(libs::common::utils::StartMenuApps().Launch("记事本"));
    ASSERT_TRUE(Vorn::Testing::Eventually([] { return access(RecordFile().c_str(), F_OK) == 0; }));
    const std::string record = Vorn::Testing::ReadText(RecordFile());
    EXPECT_THAT(record, HasSubstr("uid=" + std::to_string(getuid()) + "\n"));
    EXPECT_THAT(record, HasSubstr("arg=--new-window\n"));
}

// A launcher named by voice starts as the application key starts it: in the user's terminal
// emulator when it asks for a terminal (refused without one), in its Path, and not at all when its
// TryExec program is missing.
TEST_F(StartMenuLaunchTest, LaunchersStartAsTheApplicationKeyStartsThem) {
    const std::string recorder = DesktopRig::RigProgram("vorn_record_args");
    const std::string tool = Folder().Path("bin/console-tool");
    const std::string terminal = Folder().Path("bin/x-terminal-emulator");
    const std::string work = Folder().Path("work");
    ASSERT_EQ(symlink(recorder.c_str(), tool.c_str()), 0);
    Folder().MakeFolders("work");
    const struct {
        const char* name;
        std::string extra;
        bool terminalInstalled;
        bool started;
        std::vector<std::string> recorded;  // parts of the record
    } cases[] = {
        {"Console Tool", "Terminal=true\n", true, true, {"arg=-e\narg=" + tool + "\narg=--flag\n"}},
        {"Console Tool Without Terminal", "Terminal=true\n", false, false, {}},
        {"Work Tool", "Path=" + work + "\n", false, true, {"cwd=" + work + "\n", "arg=--flag\n"}},
        {"Tried Tool", "TryExec=not-installed-tool\n", false, false, {}},
    };
    // All launchers have to be in place before the one StartMenuApps below is built, since the
    // cases share it.
    for (const auto& test : cases) {
        Folder().Write(std::string("data/applications/") + test.name + ".desktop",
                       Launcher(test.name, "console-tool --flag %f", test.extra));
    }
    // Where the machine has a terminal emulator of its own, the user's PATH finds it too.
    const bool machineHasTerminal = access("/usr/bin/x-terminal-emulator", X_OK) == 0 ||
                                    access("/bin/x-terminal-emulator", X_OK) == 0;
    const libs::common::utils::StartMenuApps apps;
    for (const auto& test : cases) {
        // Leaves out the case that expects a refusal for want of a terminal, which such a machine
        // cannot show.
        if (machineHasTerminal && test.extra == "Terminal=true\n" && !test.terminalInstalled) {
            continue;
        }
        // An old record would satisfy the wait below before the new program has run, and an old
        // terminal link would make the next symlink fail or give a terminal to a case that must
        // have none.
        unlink(RecordFile().c_str());
        unlink(terminal.c_str());
        if (test.terminalInstalled) {
            ASSERT_EQ(symlink(recorder.c_str(), terminal.c_str()), 0);
        }
        // A launcher that cannot start is still listed; the refusal comes from Launch. The
        // terminal is looked up then as well, since its link is made after the scan.
        ASSERT_TRUE(apps.Contains(test.name));
        EXPECT_EQ(apps.Launch(test.name), test.started) << test.name;
        if (!test.started) {
            continue;
        }
        ASSERT_TRUE(Vorn::Testing::Eventually([] {
            return access(RecordFile().c_str(), F_OK) == 0;
        })) << test.name;
        const std::string record = Vorn::Testing::ReadText(RecordFile());
        for (const std::string& part : test.recorded) {
            EXPECT_THAT(record, HasSubstr(part)) << test.name;
        }
    }
    // The bin folder outlives this test, and a terminal left there would be found by later ones.
    unlink(terminal.c_str());
}

// What the voice starts keeps the rule of every program started for the user: a launcher's
// program, or a program named straight, that lies in a folder others may write (no sticky bit)
// does not start; in a folder of the user's it does.
TEST_F(StartMenuLaunchTest, ProgramsOthersCouldChangeDoNotStart) {
    Folder().MakeFolders("shared");
    const std::string tool = Folder().Path("shared/shared-tool");
    // A copy and not a link as elsewhere: the program itself has to lie in the shared folder for
    // that folder's mode to matter.
    std::filesystem::copy_file(DesktopRig::RigProgram("vorn_record_args"), tool);
    ASSERT_EQ(chmod(tool.c_str(), 0755), 0);
    Folder().Write("data/applications/shared-tool.desktop",
                   Launcher("Shared Tool", tool + " --flag"));
    const libs::common::utils::StartMenuApps apps;
    ASSERT_TRUE(apps.Contains("Shared Tool"));
    // The program stays at 0755 throughout, so the folder's mode alone decides. StartMenuApps is
    // built before the modes change, so the answer has to come from a check at the start and not
    // from the scan. The trace prints decimal numbers: 0777 shows as 511 and 0755 as 493.
    for (const mode_t mode : {0777, 0755}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(Folder().Path("shared").c_str(), mode), 0);
        const bool starts = mode == 0755;
        for (const bool byLauncher : {true, false}) {
            unlink(RecordFile().c_str());
            // Both ways in must give the same answer, so neither a launcher nor a direct call gets
            // round the rule.
            EXPECT_EQ(byLauncher ? apps.Launch("Shared Tool")
                                 : libs::common::utils::ShellExecuteOpen(tool, {"--flag"}),
                      starts)
                << (byLauncher ? "the launcher" : "the program");
            if (starts) {
                EXPECT_TRUE(Vorn::Testing::Eventually(
                    [] { return access(RecordFile().c_str(), F_OK) == 0; }));
            }
        }
    }
}

}  // namespace
