// One-shot change notification of a WinRegistry key, with the changes made by other processes.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "reg_tool.h"
#include "temp_registry.h"
#include "test_vfs.h"
#include "vorn/foundation/exception.h"
#include "vorn/system/win_registry.h"
#include "vorn/thread/thread_name.h"

namespace Vorn {
namespace {

using namespace std::chrono_literals;

const std::string kWatched = "HKEY_LOCAL_MACHINE\\Software\\Watched";

struct Notice {
    WinRegistry* registry;
    std::thread::id thread;
    std::string threadName;
    std::int32_t valueSeen;
};

// Collects the callbacks' calls and lets the test wait for them.
class Notices {
public:
    WinRegistry::ChangeCallback Callback() {
        return [this](WinRegistry& registry) {
            Notice notice{&registry, std::this_thread::get_id(), CurrentThreadName(),
                          registry.GetInt("v", -1)};
            std::lock_guard<std::mutex> hold(lock_);
            notices_.push_back(notice);
            arrived_.notify_all();
        };
    }
    // Waits until at least `count` calls arrived (a safety net, not a timing assertion).
    std::vector<Notice> WaitFor(std::size_t count) {
        std::unique_lock<std::mutex> hold(lock_);
        arrived_.wait_for(hold, 30s, [&] { return notices_.size() >= count; });
        return notices_;
    }
    std::size_t Count() {
        std::lock_guard<std::mutex> hold(lock_);
        return notices_.size();
    }

private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<Notice> notices_;
};

class WinRegistryChangeTest : public Registry::TempRegistryTest {
protected:
    void SetUp() override {
        TempRegistryTest::SetUp();
        WinRegistry(kWatched + "\\Sub", false).SetInt("deep", 0);
        WinRegistry(kWatched, false).SetInt("v", 0);
    }
    // Makes the change with the registry tool, in a process of its own.
    static void SetInAnotherProcess(const std::string& key, const std::string& name, int value) {
        ASSERT_EQ(Registry::RunRegTool({"set", key, name, "dword", std::to_string(value)}), 0);
    }
};

TEST_F(WinRegistryChangeTest, AChangeByAnotherProcessIsReportedOnceOnAWorkerThread) {
    WinRegistry registry(kWatched, true);
    Notices notices;
    registry.SetChangeNotify(notices.Callback(), false);
    try {
        registry.SetChangeNotify(notices.Callback(), false);
        ADD_FAILURE() << "a second watch was armed";
    } catch (const SystemException& error) {
        EXPECT_EQ(error.Message(), "can't SetChangeNotify twice");
    }

    SetInAnotherProcess(kWatched, "v", 1);
    const auto seen = notices.WaitFor(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].registry, &registry);
    EXPECT_NE(seen[0].thread, std::this_thread::get_id());
    EXPECT_EQ(seen[0].threadName, kWatched + "-WaitChange");
    EXPECT_EQ(seen[0].valueSeen, 1);

    // One change, one call: the next change needs a new watch, which may now be armed.
    registry.SetChangeNotify(notices.Callback(), false);
    SetInAnotherProcess(kWatched, "v", 2);
    EXPECT_EQ(notices.WaitFor(2).size(), 2u);
}

TEST_F(WinRegistryChangeTest, ChangesBelowTheKeyAreReportedOnlyToASubtreeWatch) {
    WinRegistry keyOnly(kWatched);
    WinRegistry subtree(kWatched);
    Notices keyNotices;
    Notices subtreeNotices;
    keyOnly.SetChangeNotify(keyNotices.Callback(), false);
    subtree.SetChangeNotify(subtreeNotices.Callback(), true);

    SetInAnotherProcess(kWatched + "\\Sub", "deep", 1);
    ASSERT_EQ(subtreeNotices.WaitFor(1).size(), 1u);
    EXPECT_THROW(keyOnly.SetChangeNotify(keyNotices.Callback(), false), SystemException);

    SetInAnotherProcess(kWatched, "v", 5);
    const auto seen = keyNotices.WaitFor(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].valueSeen, 5);  // woken by the key's own change, not the one below it
}

TEST_F(WinRegistryChangeTest, ACallbackMayArmTheNextWatch) {
    WinRegistry registry(kWatched);
    Notices notices;
    const auto record = notices.Callback();
    std::function<void(WinRegistry&)> again = [&](WinRegistry& changed) {
        record(changed);
        if (notices.Count() < 2) {
            changed.SetChangeNotify(again, false);
        }
    };
    registry.SetChangeNotify(again, false);
    SetInAnotherProcess(kWatched, "v", 1);
    ASSERT_EQ(notices.WaitFor(1).size(), 1u);
    SetInAnotherProcess(kWatched, "v", 2);
    EXPECT_EQ(notices.WaitFor(2).size(), 2u);
}

TEST_F(WinRegistryChangeTest, DeletingTheKeyOrDroppingTheAccessorEndsAWatchWithoutACall) {
    Notices notices;
    {
        WinRegistry dropped(kWatched);
        dropped.SetChangeNotify(notices.Callback(), true);
    }  // returns only once its worker is done
    WinRegistry deleter(kWatched + "\\Sub", false);
    deleter.SetChangeNotify(notices.Callback(), false);
    deleter.DeleteKey();
    EXPECT_EQ(notices.Count(), 0u);

    // The object stays usable: the key is made again and watched afresh.
    deleter.SetInt("deep", 1);
    deleter.SetChangeNotify(notices.Callback(), false);
    SetInAnotherProcess(kWatched + "\\Sub", "deep", 2);
    EXPECT_EQ(notices.WaitFor(1).size(), 1u);
}

TEST_F(WinRegistryChangeTest, ACommitThatShowsAfterItsLastWriteToTheLogIsReported) {
    WinRegistry registry(kWatched);
    Notices notices;
    registry.SetChangeNotify(notices.Callback(), false);
    {
        // The watch reads the key when the write to the log wakes it, before the commit shows.
        Registry::TestVfs files;
        files.PauseAfterLogWrites(20ms);
        WinRegistry(kWatched, false).SetInt("v", 7);
    }
    const auto seen = notices.WaitFor(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].valueSeen, 7);
}

TEST_F(WinRegistryChangeTest, AMissingKeyCannotBeWatched) {
    WinRegistry missing(kWatched + "\\Missing");
    EXPECT_THROW(missing.SetChangeNotify([](WinRegistry&) {}, false), NotFoundException);
    WinRegistry unknownRoot("HKLM\\Software");
    EXPECT_THROW(unknownRoot.SetChangeNotify([](WinRegistry&) {}, false), NotFoundException);
}

}  // namespace
}  // namespace Vorn
