#include "vorn/registry/key_watch.h"

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "reg_tool.h"
#include "temp_registry.h"
#include "test_vfs.h"
#include "vorn/registry/hive.h"
#include "vorn/registry/registry_error.h"
#include "vorn/test_support/eventually.h"

namespace Vorn::Registry {
namespace {

using namespace std::chrono_literals;

const std::string kWatched = "HKEY_LOCAL_MACHINE\\Software\\Watched";

class KeyWatchTest : public TempRegistryTest {
protected:
    void SetUp() override {
        TempRegistryTest::SetUp();
        auto hive = Hive::Open(MachineHiveFile(), Access::ReadWrite);
        hive->CreateKey({"Software", "Watched", "Sub"}, true);
        hive->SetValue({"Software", "Watched"}, "v", MakeDwordValue(1));
        hive->CreateKey({"Software", "Elsewhere"}, true);
    }
    // Makes the change with the registry tool, in a process of its own.
    static void Tool(const std::vector<std::string>& args) { ASSERT_EQ(RunRegTool(args), 0); }
    static KeyWatch::Outcome WaitWithSafetyNet(KeyWatch& watch) {
        auto outcome = std::async(std::launch::async, [&] { return watch.Wait(); });
        if (outcome.wait_for(30s) != std::future_status::ready) {
            watch.Cancel();
            ADD_FAILURE() << "the wait did not end";
        }
        return outcome.get();
    }
};

TEST_F(KeyWatchTest, AChangeMadeByAnotherProcessEndsTheWait) {
    KeyWatch watch(MachineHiveFile(), {"Software", "Watched"}, false);
    auto outcome = std::async(std::launch::async, [&] { return watch.Wait(); });
    Tool({"set", kWatched, "v", "dword", "2"});
    ASSERT_EQ(outcome.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(outcome.get(), KeyWatch::Outcome::Changed);
}

TEST_F(KeyWatchTest, ChangesBelowTheKeyCountOnlyForASubtreeWatch) {
    KeyWatch key(MachineHiveFile(), {"Software", "Watched"}, false);
    KeyWatch subtree(MachineHiveFile(), {"Software", "Watched"}, true);
    Tool({"set", kWatched + "\\Sub", "deep", "dword", "1"});
    Tool({"set", "HKEY_LOCAL_MACHINE\\Software\\Elsewhere", "other", "dword", "1"});
    Tool({"set", kWatched, "v", "dword", "1"});  // the same value again
    EXPECT_FALSE(key.HasChanged());
    EXPECT_TRUE(subtree.HasChanged());
    EXPECT_EQ(WaitWithSafetyNet(subtree), KeyWatch::Outcome::Changed);

    Tool({"set", kWatched + "\\New", "x", "dword", "1"});
    EXPECT_TRUE(key.HasChanged());  // a new sub-key name is a change of the key itself
    EXPECT_EQ(WaitWithSafetyNet(key), KeyWatch::Outcome::Changed);
}

TEST_F(KeyWatchTest, DeletingOrDamagingTheKeyIsAChange) {
    KeyWatch deleted(MachineHiveFile(), {"Software", "Watched", "Sub"}, false);
    KeyWatch missing(MachineHiveFile(), {"Software", "NotYet"}, false);
    Tool({"delete", kWatched + "\\Sub"});
    Tool({"set", "HKEY_LOCAL_MACHINE\\Software\\NotYet", "x", "dword", "1"});
    EXPECT_EQ(WaitWithSafetyNet(deleted), KeyWatch::Outcome::Changed);
    EXPECT_EQ(WaitWithSafetyNet(missing), KeyWatch::Outcome::Changed);
}

TEST_F(KeyWatchTest, ReadersOfTheHiveWakeNobody) {
    KeyWatch watch(MachineHiveFile(), {"Software", "Watched"}, true);
    TestVfs files;  // counts the watch's looks: each opens the hive on the waiting thread
    auto outcome = std::async(std::launch::async, [&] { return watch.Wait(); });
    for (int reader = 0; reader < 3; ++reader) {
        Tool({"get", kWatched, "v"});
        Hive::Open(MachineHiveFile(), Access::Read)->GetValue({"Software", "Watched"}, "v");
    }
    // Room for a look that a reader wrongly caused, and for the next one it would cause in turn:
    // each look of the watch is a reader too.
    std::this_thread::sleep_for(300ms);
    watch.Cancel();
    ASSERT_EQ(outcome.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(outcome.get(), KeyWatch::Outcome::Cancelled);
    EXPECT_EQ(files.OpensElsewhere(), 0);

    // A write to another key is looked at, and looked at once more a moment later; then the
    // watch's own looks wake it no more.
    KeyWatch again(MachineHiveFile(), {"Software", "Watched"}, true);
    auto second = std::async(std::launch::async, [&] { return again.Wait(); });
    Tool({"set", "HKEY_LOCAL_MACHINE\\Software\\Elsewhere", "other", "dword", "2"});
    ASSERT_TRUE(Testing::Eventually([&] { return files.OpensElsewhere() >= 2; }, 10s));
    std::this_thread::sleep_for(300ms);
    const int settled = files.OpensElsewhere();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(files.OpensElsewhere(), settled);
    again.Cancel();
    EXPECT_EQ(second.get(), KeyWatch::Outcome::Cancelled);
}

TEST_F(KeyWatchTest, CancelEndsTheWaitAndEveryLaterOne) {
    KeyWatch watch(MachineHiveFile(), {"Software", "Watched"}, true);
    auto outcome = std::async(std::launch::async, [&] { return watch.Wait(); });
    watch.Cancel();
    ASSERT_EQ(outcome.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(outcome.get(), KeyWatch::Outcome::Cancelled);
    EXPECT_TRUE(watch.IsCancelled());
    EXPECT_EQ(watch.Wait(), KeyWatch::Outcome::Cancelled);
}

TEST_F(KeyWatchTest, AHiveFolderThatCannotBeWatchedIsAnError) {
    HiveFile nowhere = MachineHiveFile();
    nowhere.path = Folder() + "/no-such-folder/machine.db";
    EXPECT_THROW(KeyWatch(nowhere, {"Software"}, false), RegistryError);
}

}  // namespace
}  // namespace Vorn::Registry
