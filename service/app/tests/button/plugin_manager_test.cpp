/*
 * Checks PluginManager on real folder trees: the rule that tells a program by its name, and the
 * scan that fills a table of plug-ins keyed by file name. The scan tests lay out files below
 * plugins/tools in a temporary program folder, run Scan on a manager pointed at it and compare
 * what GetPlugins returns. Scan answers whether it found a plug-in, and the table keeps the result
 * of that scan even when the files change later.
 */
#include "button/plugin_manager.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "desktop_rig/rig_process.h"

namespace fs = std::filesystem;
using libs::button::plugin_manager::PluginManager;

namespace {

// Only the last part of the path counts, and a leading dot starts no extension: .hidden and
// dir.d/Tool pass, while a bare dot at the end already rules a name out. No file is created here,
// so the answer comes from the name alone.
TEST(PluginManagerNames, AProgramIsANameWithoutExtension) {
    const struct {
        const char* path;
        bool program;
    } cases[] = {
        {"DesktopAnnotation", true},
        {"/opt/x/plugins/tools/DesktopMagnifier", true},
        {".hidden", true},
        {"notes.txt", false},
        {"DesktopAnnotation.exe", false},
        {"DesktopAnnotation.", false},
        {"archive.tar.gz", false},
        {"dir.d/Tool", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PluginManager::IsExeFile(c.path), c.program) << c.path;
    }
}

class PluginScan : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run side by side apart. Tests within one process
        // share the name, so TearDown has to clear it: copy_file throws when its target is already
        // there.
        program_ = fs::temp_directory_path() / ("vorn_plugins_" + std::to_string(getpid()));
        tools_ = program_ / "plugins" / "tools";
        fs::create_directories(tools_);
    }
    void TearDown() override { fs::remove_all(program_); }

    void Program(const fs::path& path) {
        fs::create_directories(path.parent_path());
        fs::copy_file(DesktopRig::RigProgram("vorn_record_args"), path);
    }
    // The rights are set last, after the temporary stream has closed the file, because a file made
    // read-only first could not be opened for writing by an ordinary user.
    void Script(const fs::path& path, fs::perms perms) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "#!/bin/sh\n";
        fs::permissions(path, perms);
    }
    // The manager asks for the folder through this fixture, so it must not outlive the test.
    PluginManager Manager() {
        return PluginManager([this] { return program_.string(); });
    }

    fs::path program_;
    fs::path tools_;
};

TEST_F(PluginScan, FindsExecutableProgramsBelowTheFolderWithTheirVersions) {
    Program(tools_ / "DesktopAnnotation");
    Script(tools_ / "magnifier" / "DesktopMagnifier", fs::perms::owner_all);
    // This decoy and the next fail in one respect each: readme.txt is executable but has an
    // extension, Helper has a fitting name but no right to execute.
    Script(tools_ / "readme.txt", fs::perms::owner_all);  // named as no program
    Script(tools_ / "Helper", fs::perms::owner_read);     // not executable
    fs::create_directories(tools_ / "EmptyFolder");       // a folder is no program
    fs::create_directories(program_ / "elsewhere");
    Program(program_ / "elsewhere" / "LinkedAway");
    // LinkedAway is a proper program, so following the link would put a third entry in the table.
    fs::create_directory_symlink(program_ / "elsewhere", tools_ / "linked");  // not followed
    fs::create_symlink(tools_ / "gone", tools_ / "Dangling");

    PluginManager manager = Manager();
    ASSERT_TRUE(manager.Scan());
    const auto plugins = manager.GetPlugins();
    ASSERT_EQ(plugins.size(), 2u);
    const auto& annotation = plugins.at("DesktopAnnotation");
    EXPECT_EQ(annotation.Name, "DesktopAnnotation");
    EXPECT_EQ(annotation.Path, tools_ / "DesktopAnnotation");
    EXPECT_EQ(annotation.Version, "2.3.4.5");
    EXPECT_TRUE(annotation.IsExists());
    const auto& magnifier = plugins.at("DesktopMagnifier");
    EXPECT_EQ(magnifier.Path, tools_ / "magnifier" / "DesktopMagnifier");
    EXPECT_EQ(magnifier.Version, "0.0.0");  // no version record

    // Deleted after the scan: still in the table, no longer there.
    fs::remove(tools_ / "DesktopAnnotation");
    // No second Scan runs in between: the entry stays, and its presence is looked up afresh.
    EXPECT_FALSE(manager.GetPlugins().at("DesktopAnnotation").IsExists());
}

TEST_F(PluginScan, TheFirstProgramOfANameWins) {
    Program(tools_ / "a" / "DesktopMagnifier");
    Program(tools_ / "b" / "DesktopMagnifier");
    PluginManager manager = Manager();
    ASSERT_TRUE(manager.Scan());
    const auto plugins = manager.GetPlugins();
    ASSERT_EQ(plugins.size(), 1u);
    // The walk's order is the file system's; the one it met first is kept.
    fs::path first;
    // The tree is unchanged since the scan, so this walk should meet the two folders in the same
    // order; expecting "a" outright would fail wherever "b" comes first.
    for (const auto& entry : fs::recursive_directory_iterator(tools_)) {
        if (entry.path().filename() == "DesktopMagnifier") {
            first = entry.path();
            break;
        }
    }
    EXPECT_EQ(plugins.at("DesktopMagnifier").Path, first);
}

TEST_F(PluginScan, AMissingOrEmptyFolderFindsNothing) {
    // SetUp made the folder without content, so this is the empty case; the missing one follows
    // once it is removed.
    EXPECT_FALSE(Manager().Scan());
    fs::remove_all(tools_);
    PluginManager missing = Manager();
    EXPECT_FALSE(missing.Scan());
    EXPECT_TRUE(missing.GetPlugins().empty());
    EXPECT_FALSE(PluginManager([] { return std::string(); }).Scan());
}

TEST_F(PluginScan, AnUnreadableFolderIsLeftOutAndTheRestFound) {
    Program(tools_ / "DesktopAnnotation");
    Program(tools_ / "locked" / "DesktopMagnifier");
    // Locked only after the program is inside, since an ordinary user could not add it afterwards.
    fs::permissions(tools_ / "locked", fs::perms::none);
    // Root reads every folder: the scan then runs in a child that has become an ordinary user.
    const auto scan = [this] {
        PluginManager manager = Manager();
        const bool found = manager.Scan();
        const auto plugins = manager.GetPlugins();
        return found && plugins.count("DesktopAnnotation") == 1 &&
               plugins.count("DesktopMagnifier") == 0;
    };
    if (geteuid() != 0) {
        EXPECT_TRUE(scan());
    } else {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const uid_t nobody = 65534;
            // The group changes first, because a process that has given up root may no longer
            // change it. The child reports through its exit status, 0 only if every step held, and
            // _exit keeps it from running the parent's test clean-up.
            _exit(setgid(nobody) == 0 && setuid(nobody) == 0 && scan() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Without its rights back, the folder could not be emptied by TearDown under an ordinary
    // account.
    fs::permissions(tools_ / "locked", fs::perms::owner_all);
}

}  // namespace
