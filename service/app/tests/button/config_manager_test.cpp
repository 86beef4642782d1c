/*
 * Checks what a ConfigManager leaves on disk and in memory when it meets a missing, loose,
 * unusable, linked or half-saved settings file. The tests prepare the disk first and construct the
 * manager afterwards, because the constructor does the loading. Results are read while the manager
 * still exists, since its destructor writes as well and could hide what the constructor or
 * SaveConfig did. File contents are compared as exact text, so key order and spacing count.
 */
#include "button/config_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/text_file.h"

namespace {

using Vorn::Testing::ReadText;
using Vorn::Testing::TempFolder;
using Vorn::Testing::WriteText;

// The keys stand in ascending order without spaces, as a save writes them; another order or a
// single space would fail the exact comparisons below.
const std::string kDefault =
    R"({"longPress":{"appPath":"","options":["启动/退出批注","打开应用"],"selectedIndex":0},)"
    R"("shortPress":{"appPath":"","options":["播放/退出PPT","打开应用"],"selectedIndex":0}})";

struct ConfigManagerFixture : ::testing::Test {
    // Must stay declared before path, whose initializer calls it. Managers local to a test body
    // are destroyed before this member, so their last write comes while the fixture's folder
    // object still exists.
    TempFolder folder{"button-config"};
    std::string path = folder.Path("VellixService/button_config.json");
};

TEST_F(ConfigManagerFixture, AFirstStartWritesTheDefaultDocumentExactly) {
    {
        ConfigManager config(path);
        EXPECT_EQ(config.shortPress.options,
                  (std::vector<std::string>{"播放/退出PPT", "打开应用"}));
        EXPECT_EQ(config.longPress.SelectedOption(), "启动/退出批注");
        // Read inside the block, so this text can only come from the constructor.
        EXPECT_EQ(ReadText(path), kDefault);
    }
    EXPECT_EQ(ReadText(path), kDefault) << "the destructor writes the same state back";
}

// Numbers of any kind load as an index; members the file has beyond the six are dropped at the
// next save, and the keys come out in ascending order.
TEST_F(ConfigManagerFixture, LoadsLooseNumbersAndWritesItsOwnOrder) {
    // Each oddity has a visible result: 1.9 is cut to 1, true becomes 1, and shortPress, first
    // here, comes second after the save.
    folder.Write("VellixService/button_config.json",
                 R"({"shortPress":{"selectedIndex":1.9,"options":["播放/退出PPT","打开应用"],)"
                 R"("appPath":"/usr/bin/x","extra":1},"longPress":{"selectedIndex":true,)"
                 R"("options":[],"appPath":""},"other":[1]})");
    ConfigManager config(path);
    EXPECT_EQ(config.shortPress.selectedIndex, 1);
    EXPECT_EQ(config.longPress.selectedIndex, 1);
    EXPECT_TRUE(config.longPress.options.empty());
    EXPECT_EQ(config.longPress.SelectedOption(), "") << "an index past the list names nothing";
    ASSERT_TRUE(config.SaveConfig());
    EXPECT_EQ(ReadText(path),
              R"({"longPress":{"appPath":"","options":[],"selectedIndex":1},)"
              R"("shortPress":{"appPath":"/usr/bin/x","options":["播放/退出PPT","打开应用"],)"
              R"("selectedIndex":1}})");
}

// A file the service cannot use never stops it: it is kept aside, byte for byte, and the defaults
// are written and used.
TEST_F(ConfigManagerFixture, AnUnusableFileIsKeptAsideAndTheDefaultsTakeItsPlace) {
    // A valid press, so that a case built with it has its one defect elsewhere.
    const std::string press = R"({"options":["a"],"selectedIndex":0,"appPath":""})";
    // The last two cases are well-formed JSON: about 10 MB of leading spaces, and 600 nested
    // arrays spliced in before the default's closing brace. Only a limit on size or depth can
    // refuse them. The index 1e12 is a valid number too, but far beyond a 32-bit integer.
    const std::pair<const char*, std::string> cases[] = {
        {"not JSON", "{\"shortPress\":"},
        {"trailing text", "{} x"},
        {"an array", "[]"},
        {"a missing press", "{\"shortPress\":" + press + "}"},
        {"options a string", R"({"shortPress":{"options":"a","selectedIndex":0,"appPath":""},)"
                             R"("longPress":)" +
                                 press + "}"},
        {"an index string", R"({"shortPress":{"options":[],"selectedIndex":"0","appPath":""},)"
                            R"("longPress":)" +
                                press + "}"},
        {"a huge index", R"({"shortPress":{"options":[],"selectedIndex":1e12,"appPath":""},)"
                         R"("longPress":)" +
                             press + "}"},
        {"an option number", R"({"shortPress":{"options":[1],"selectedIndex":0,"appPath":""},)"
                             R"("longPress":)" +
                                 press + "}"},
        {"a missing path",
         R"({"shortPress":{"options":[],"selectedIndex":0},"longPress":)" + press + "}"},
        {"10 MB", std::string(10 * 1024 * 1024, ' ') + kDefault},
        {"a member nested too deep", kDefault.substr(0, kDefault.size() - 1) + R"(,"more":)" +
                                         std::string(600, '[') + std::string(600, ']') + "}"},
    };
    for (const auto& test : cases) {
        // A new folder for each case keeps one case's set-aside file from being taken for
        // another's.
        TempFolder own("button-config");
        const std::string file = own.Path("button_config.json");
        WriteText(file, test.second);
        ConfigManager config(file);
        EXPECT_EQ(ReadText(file), kDefault) << test.first;
        EXPECT_EQ(config.shortPress.SelectedOption(), "播放/退出PPT") << test.first;
        // An assertion rather than an expectation, because the next line reads the file at this
        // path.
        ASSERT_FALSE(config.SetAsidePath().empty()) << test.first;
        EXPECT_EQ(ReadText(config.SetAsidePath()), test.second) << test.first;
    }
}

// A link in the file's place is moved aside, never followed: the file it points at is neither
// read nor written.
TEST_F(ConfigManagerFixture, ALinkInThePlaceOfTheFileIsNeverFollowed) {
    const std::string other = folder.Path("someone_elses.json");
    // The target holds a valid document, so following the link would cause no load error; the
    // checks at the end have to reveal it.
    WriteText(other, kDefault);
    folder.MakeFolders("VellixService");
    folder.Link(other, "VellixService/button_config.json");
    {
        ConfigManager config(path);
        // Makes the saved text differ from kDefault; otherwise a write through the link would
        // leave the target looking untouched.
        config.shortPress.selectedIndex = 1;
        ASSERT_TRUE(config.SaveConfig());
    }
    std::error_code error;
    EXPECT_FALSE(std::filesystem::is_symlink(path, error));
    EXPECT_EQ(ReadText(other), kDefault);
    EXPECT_NE(ReadText(path), kDefault);
}

TEST_F(ConfigManagerFixture, ASaveThatCannotBeWrittenIsReportedAndLeavesNoTemporaryFile) {
    ConfigManager config(path);
    // The constructor has already run, so the failure falls on the save alone, which must not make
    // the folder again.
    std::filesystem::remove_all(folder.Path("VellixService"));
    config.shortPress.selectedIndex = 1;
    EXPECT_FALSE(config.SaveConfig());
    EXPECT_FALSE(std::filesystem::exists(folder.Path("VellixService")));
}

// The temporary file of a save that a killed service never finished is gone once it starts again;
// the file itself is read as it was.
TEST_F(ConfigManagerFixture, AStartRemovesTheTemporaryFileOfASaveCutShort) {
    folder.Write("VellixService/button_config.json", kDefault);
    folder.Write("VellixService/button_config.json.tmp", R"({"longPress":{"app)");
    ConfigManager config(path);
    // Checked before this test saves anything, so the removal is the constructor's work.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    EXPECT_EQ(config.longPress.SelectedOption(), "启动/退出批注");
    EXPECT_EQ(ReadText(path), kDefault);
}

TEST_F(ConfigManagerFixture, AFolderThatCannotBeMadeLeavesTheDefaultsInMemory) {
    // A regular file in the folder's place makes creating the folder fail whatever the account's
    // permissions, even for root.
    WriteText(folder.Path("blocker"), "a file where the folder should be");
    ConfigManager config(folder.Path("blocker/button_config.json"));
    EXPECT_EQ(config.longPress.SelectedOption(), "启动/退出批注");
    EXPECT_FALSE(config.SaveConfig());
}

}  // namespace
