/*
 * Checks three layers that build on each other: finding a name in a block of NAME=value entries,
 * deriving Windows variables from Linux ones when the block lacks them, and turning known folder
 * ids into paths. The two upper layers also take a callback that supplies the account's home
 * folder where HOME is of no use. The blocks are built in the tests, so no variable of the process
 * has to be changed.
 */
#include "system/impl/environment_block.h"

#include <gtest/gtest.h>

#include <string>

#include "system/impl/known_folders.h"
#include "temp_tree.h"

namespace {

using Vorn::Linux::EnvironmentBlock;

TEST(EnvironmentBlock, MatchesNamesWithoutRegardToCaseExactMatchFirst) {
    EnvironmentBlock block({"Path=/lower", "PATH=/upper", "runmode=dev", "EMPTY=", "broken"});
    EXPECT_EQ(block.Find("PATH"), "/upper");
    EXPECT_EQ(block.Find("Path"), "/lower");
    EXPECT_EQ(block.Find("path"), "/lower");  // the first case-insensitive match
    EXPECT_EQ(block.Find("RUNMODE"), "dev");
    // A variable set to nothing is found with an empty value, while "broken", having no equals
    // sign, is not found at all.
    EXPECT_EQ(block.Find("empty"), "");
    EXPECT_FALSE(block.Find("broken").has_value());
    EXPECT_FALSE(block.Find("").has_value());
    EXPECT_FALSE(block.Find("PATH=/upper").has_value());
}

TEST(EnvironmentBlock, ReadsNulSeparatedBlocksOfAnySize) {
    const std::string huge(1 << 20, 'x');
    // The NULs are added as single characters because a literal would end at them. Two in a row
    // make an empty entry, which must not end the block, and the last entry has no closing NUL.
    std::string raw = std::string("A=1") + '\0' + '\0' + "BIG=" + huge + '\0' + "C=3";
    auto block = EnvironmentBlock::FromNulSeparated(raw);
    EXPECT_EQ(block.Find("a"), "1");
    EXPECT_EQ(block.Find("big"), huge);
    EXPECT_EQ(block.Find("C"), "3");
}

TEST(EnvironmentBlock, DerivesWindowsVariablesFromLinuxCounterparts) {
    struct Case {
        std::vector<std::string> entries;
        const char* name;
        // Without a value the variable must not be found, which differs from finding it empty.
        std::optional<std::string> expected;
    } cases[] = {
        {{"HOME=/home/ann"}, "USERPROFILE", "/home/ann"},
        {{}, "userprofile", "/home/account"},
        {{"HOME=relative"}, "USERPROFILE", "/home/account"},
        {{"HOME=/home/ann"}, "appdata", "/home/ann/.config"},
        {{"HOME=/home/ann", "XDG_CONFIG_HOME=/cfg"}, "APPDATA", "/cfg"},
        {{"HOME=/home/ann", "XDG_CONFIG_HOME=cfg"}, "APPDATA", "/home/ann/.config"},
        {{"HOME=/home/ann"}, "LocalAppData", "/home/ann/.local/share"},
        {{"XDG_DATA_HOME=/data"}, "LOCALAPPDATA", "/data"},
        {{}, "ProgramData", "/var/lib"},
        {{}, "TEMP", "/tmp"},
        {{"TMPDIR=/scratch"}, "tmp", "/scratch"},
        {{"APPDATA=/set/by/user"}, "appdata", "/set/by/user"},
        {{}, "WINDIR", std::nullopt},
    };
    // A variable set under its own name wins over the derived one. Relative paths are passed over:
    // "HOME=relative" leads to the callback's /home/account, and "XDG_CONFIG_HOME=cfg" to .config
    // under HOME.
    for (const auto& c : cases) {
        EnvironmentBlock block(c.entries);
        EXPECT_EQ(Vorn::Linux::LookupVariable(c.name, block, [] { return "/home/account"; }),
                  c.expected)
            << c.name;
    }
    // With neither HOME nor an account home there is no value, rather than a path such as
    // "/.config" built on nothing.
    EXPECT_FALSE(Vorn::Linux::LookupVariable("APPDATA", EnvironmentBlock({}), [] {
                     return "";
                 }).has_value());
}

TEST(KnownFolders, FollowUserDirsAndTheDerivedVariables) {
    TempTree tree;
    // One entry for each rule: $HOME is replaced, an absolute path is taken as it is, and a
    // relative one is ignored, so Videos falls back to its default name under the home folder.
    tree.Write(".config/user-dirs.dirs",
               "# written by xdg-user-dirs-update\n"
               "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
               "XDG_MUSIC_DIR=\"/srv/music\"\n"
               "XDG_VIDEOS_DIR=\"relative/videos\"\n");
    EnvironmentBlock block({"HOME=" + tree.Root()});
    auto resolve = [&block](const std::string& id) {
        // HOME is set in the block, so "/nowhere" must not turn up in any result.
        return Vorn::Linux::ResolveKnownFolder(id, block, [] { return "/nowhere"; });
    };
    EXPECT_EQ(resolve("{B4BFCC3A-DB2C-424C-B029-7FE99A87C641}"), tree.Path("Schreibtisch"));
    // Ids are accepted without braces and in lower case too.
    EXPECT_EQ(resolve("4bd8d571-6d19-48d3-be97-422220080e43"), "/srv/music");
    EXPECT_EQ(resolve("{18989B1D-99B5-455B-841C-AB7C74E4DDFC}"), tree.Path("Videos"));
    EXPECT_EQ(resolve("{374DE290-123F-4565-9164-39C4925E467B}"), tree.Path("Downloads"));
    EXPECT_EQ(resolve("{3EB685DB-65F9-4CF6-A03A-E3EF65729F3D}"), tree.Path(".config"));
    EXPECT_EQ(resolve("{62AB5D82-FDC1-4DC3-A9DD-070D1D495D97}"), "/var/lib");
    EXPECT_FALSE(resolve("{00000000-0000-0000-0000-000000000000}").has_value());
}

}  // namespace
