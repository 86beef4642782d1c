// A reader that waits on the files of a store instead of looking now and then: every write must
// wake it, and no read may, or readers would wake each other (and themselves) for ever.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "temp_registry.h"
#include "vorn/system/file_change_watch.h"
#include "vorn/system/win_registry.h"

namespace Vorn {
namespace {

using WinRegistryStoreFilesTest = Registry::TempRegistryTest;

// Used under both roots, so that a write to the user's store differs from one to the machine's
// store by nothing but the root.
const std::string kKey = "Software\\Vorn\\Rpc\\VellixService";

// Makes a new writable object for each step, so no key stays open from one step to the next.
std::unique_ptr<WinRegistry> Writer(HKEY root) {
    return std::make_unique<WinRegistry>(root, kKey, false);
}

TEST_F(WinRegistryStoreFilesTest, WritesToTheStoreWakeItsWatcherAndReadsDoNot) {
    const auto files = WinRegistry(HKEY_LOCAL_MACHINE, kKey).StoreFiles();
    ASSERT_FALSE(files.empty());
    FileChangeWatch watch;
    // The first file is also watched for being made and removed, because the first step is what
    // creates the store; the others are watched for writes alone.
    watch.AddFile(files.front(),
                  FileChangeWatch::Written | FileChangeWatch::Made | FileChangeWatch::Removed);
    for (std::size_t index = 1; index < files.size(); ++index) {
        watch.AddFile(files[index], FileChangeWatch::Written);
    }
    ASSERT_TRUE(watch.Complete());

    struct Step {
        const char* what;
        std::function<void()> action;
        bool wakes;
    };
    // The order matters: the port read in the second step was written by the first, and pid must
    // be written before it can be deleted.
    const std::vector<Step> steps = {
        {"the store made by a first write",
         [] { Writer(HKEY_LOCAL_MACHINE)->SetInt("port", 8443); }, true},
        {"a value read",
         [] { EXPECT_EQ(WinRegistry(HKEY_LOCAL_MACHINE, kKey).GetInt("port"), 8443); }, false},
        {"the key's values listed",
         [] {
             std::vector<std::string> names;
             WinRegistry(HKEY_LOCAL_MACHINE, kKey).GetValueNames(names);
         },
         false},
        {"a value written", [] { Writer(HKEY_LOCAL_MACHINE)->SetInt("pid", 42); }, true},
        {"the user's store written", [] { Writer(HKEY_CURRENT_USER)->SetInt("pid", 42); }, false},
        {"a value deleted", [] { Writer(HKEY_LOCAL_MACHINE)->DeleteValue("pid"); }, true},
        {"a read after the writes", [] { WinRegistry(HKEY_LOCAL_MACHINE, kKey).KeyExists(); },
         false},
        {"the key deleted", [] { Writer(HKEY_LOCAL_MACHINE)->DeleteKey(); }, true},
    };
    for (const Step& step : steps) {
        step.action();
        // Asking after each step also clears the record, so a wake from a write does not count for
        // the read that follows it.
        EXPECT_EQ(watch.TakeChanges(), step.wakes) << step.what;
    }
}

}  // namespace
}  // namespace Vorn
