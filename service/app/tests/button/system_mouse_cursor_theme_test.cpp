#include "button/system_mouse_cursor_theme.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "button/cur_writer.h"
#include "button/no_desktop.h"
#include "vorn/foundation/exception.h"

namespace {

namespace fs = std::filesystem;
using system_mouse_cursor::CursorConfig;
using system_mouse_cursor::SystemMouseCursorTheme;

// The user's cursor set in memory; it refuses the write with the number `failAt` (counted from
// 1), as a registry that went read-only would.
struct MemoryStore : system_mouse_cursor::CursorStore {
    explicit MemoryStore(std::map<std::string, std::string>& values) : values(values) {}
    std::string Get(const std::string& role) override { return values[role]; }
    void Set(const std::string& role, const std::string& value) override {
        if (++writes == failAt) {
            VORN_THROW(Vorn::SystemException, "Failed to set registry value");
        }
        values[role] = value;
    }
    std::map<std::string, std::string>& values;
    int writes = 0;
    int failAt = 0;
};

struct CursorThemeFixture : ::testing::Test {
    const NoDesktop noDesktop;  // the stored set is what is tested

    CursorThemeFixture() {
        fs::create_directories(folder);
        for (const auto& role : system_mouse_cursor::CursorRoles()) {
            user[role] = "/usr/share/cursors/" + role + ".cur";
        }
        values = user;
        CurWriter::Solid(8, 0xFFFF0000, 4, 4).Save(laser);
    }
    ~CursorThemeFixture() override { fs::remove_all(folder); }

    // A theme as a newly started service has it.
    std::unique_ptr<SystemMouseCursorTheme> Start(int failAt = 0) {
        auto store = std::make_unique<MemoryStore>(values);
        store->failAt = failAt;
        return std::make_unique<SystemMouseCursorTheme>(folder.string(), std::move(store));
    }
    bool AllLaser() {
        for (const auto& value : values) {
            if (value.second != laser.string()) {
                return false;
            }
        }
        return values.size() == 17;
    }

    fs::path folder = fs::temp_directory_path() / ("vellix_cursor_" + std::to_string(getpid()));
    fs::path laser = folder / "laser_cursor.cur";
    std::map<std::string, std::string> user, values;
};

TEST_F(CursorThemeFixture, ReplaceSavesTheUserSetAndRestorePutsItBack) {
    auto theme = Start();
    theme->Replace();
    EXPECT_TRUE(AllLaser());
    std::ifstream backup(folder / "cursor_backup.json");
    std::string text((std::istreambuf_iterator<char>(backup)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.rfind("{\"cursors\":{\"AppStarting\":\"/usr/share/cursors/AppStarting.cur\","
                         "\"Arrow\":",
                         0),
              0u)
        << text;
    EXPECT_TRUE(theme->IsUsingCursor(laser.string()));
    theme->Restore();
    EXPECT_EQ(values, user);
    EXPECT_TRUE(theme->Restore());  // nothing to restore: nothing written
    EXPECT_EQ(values, user);
}

// A service restarted while the laser set is in brings the user's set back from the backup, and
// a second Replace keeps the user's set in the backup.
TEST_F(CursorThemeFixture, TheUserSetSurvivesARestartAndASecondReplace) {
    Start()->Replace();
    auto restarted = Start();
    restarted->Replace();
    EXPECT_TRUE(AllLaser());
    Start()->Restore();
    EXPECT_EQ(values, user);
}

// A laser cursor file that is missing, cut short or damaged is refused before anything changes.
TEST_F(CursorThemeFixture, ABadLaserCursorFileLeavesTheUserSet) {
    const auto good = CurWriter::Solid(8, 0xFFFF0000, 4, 4).Bytes();
    for (const std::string& content :
         {std::string(), std::string(good.begin(), good.begin() + 40), std::string(200, '\x55')}) {
        std::ofstream(laser, std::ios::binary | std::ios::trunc) << content;
        EXPECT_FALSE(Start()->Replace());
        EXPECT_EQ(values, user);
    }
    fs::remove(laser);
    EXPECT_FALSE(Start()->Replace());
    EXPECT_EQ(values, user);
    EXPECT_FALSE(fs::exists(folder / "cursor_backup.json"));
}

// A write that fails part-way puts back the roles written before it.
TEST_F(CursorThemeFixture, APartlyFailedWriteIsUndone) {
    EXPECT_FALSE(Start(5)->Replace());
    EXPECT_EQ(values, user);
    Start()->Replace();
    EXPECT_FALSE(Start(9)->Restore());
    EXPECT_TRUE(AllLaser());
}

// Without a usable backup nothing tells the user's set: the laser roles get the default (empty)
// value, never stay on the laser.
// A backup that is nested too deep or too large counts as damaged however good its members are.
TEST_F(CursorThemeFixture, ADamagedBackupResetsTheLaserRoles) {
    const fs::path backup = folder / "cursor_backup.json";
    Start()->Replace();
    std::string good;
    std::getline(std::ifstream(backup), good);
    Start()->Restore();
    ASSERT_EQ(values, user) << "the backup as written is good";
    const std::pair<const char*, std::string> cases[] = {
        {"a role that is no text", R"({"cursors":{"Arrow":1}})"},
        {"a member nested too deep", good.substr(0, good.size() - 1) + R"(,"more":)" +
                                         std::string(600, '[') + std::string(600, ']') + "}"},
        {"over 256 KiB", std::string(256 * 1024, ' ') + good},
    };
    for (const auto& test : cases) {
        values = user;
        Start()->Replace();
        std::ofstream(backup, std::ios::trunc) << test.second;
        values["Hand"] = "/home/user/hand.cur";
        Start()->Restore();
        EXPECT_EQ(values["Hand"], "/home/user/hand.cur") << test.first;
        EXPECT_EQ(values["Arrow"], "") << test.first;
        EXPECT_FALSE(Start()->IsUsingCursor(laser.string())) << test.first;
    }
}

}  // namespace
