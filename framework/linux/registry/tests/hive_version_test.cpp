#include <fcntl.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "temp_registry.h"
#include "vorn/registry/hive.h"
#include "vorn/registry/hive_version.h"

namespace Vorn::Registry {
namespace {

using HiveVersionTest = TempRegistryTest;

const KeyPath kKey{"Software", "Vorn", "Rpc", "VellixService"};

// Whether another process sees a record lock of this one on the file (a child asks).
bool LockedByThisProcess(const std::string& path) {
    const pid_t child = fork();
    if (child == 0) {
        const int descriptor = open(path.c_str(), O_RDONLY);
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        const bool locked = descriptor >= 0 && fcntl(descriptor, F_GETLK, &probe) == 0 &&
                            probe.l_type != F_UNLCK && probe.l_pid == getppid();
        _exit(locked ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

TEST_F(HiveVersionTest, EveryWriteChangesTheVersionAndReadsDoNot) {
    const HiveFile file = MachineHiveFile();
    EXPECT_EQ(HiveVersion(file), "absent");
    auto writer = Hive::Open(file, Access::ReadWrite);
    writer->CreateKey(kKey, true);
    writer->SetValue(kKey, "port", MakeDwordValue(8443));

    struct Step {
        const char* what;
        std::function<void()> action;
        bool changes;
    };
    const std::vector<Step> steps = {
        {"reading the value", [&] { Hive::Open(file, Access::Read)->GetValue(kKey, "port"); },
         false},
        {"the same name with another type",
         [&] { writer->SetValue(kKey, "port", MakeStringValue(kTypeSz, "8443")); }, true},
        {"writing another value", [&] { writer->SetValue(kKey, "pid", MakeDwordValue(42)); }, true},
        {"listing the key", [&] { writer->Values(kKey); }, false},
        {"deleting a value", [&] { writer->DeleteValue(kKey, "pid"); }, true},
        {"a writer in another handle",
         [&] { Hive::Open(file, Access::ReadWrite)->SetValue(kKey, "port", MakeDwordValue(9000)); },
         true},
        {"deleting the key", [&] { writer->DeleteKey(kKey); }, true},
    };
    for (const Step& step : steps) {
        const std::string before = HiveVersion(file);
        ASSERT_FALSE(before.empty());
        step.action();
        EXPECT_EQ(HiveVersion(file) != before, step.changes) << step.what;
    }
}

TEST_F(HiveVersionTest, AReaderThatOpensTheHiveFirstLeavesTheVersionAlone) {
    const HiveFile file = MachineHiveFile();
    {
        auto writer = Hive::Open(file, Access::ReadWrite);
        writer->CreateKey(kKey, true);
        for (std::uint32_t port = 1; port <= 3; ++port) {
            writer->SetValue(kKey, "port", MakeDwordValue(port));
        }
    }
    // With no handle open anywhere, the next one to open the hive rebuilds the log's index.
    const std::string before = HiveVersion(file);
    EXPECT_EQ(ReadDword(*Hive::Open(file, Access::Read)->GetValue(kKey, "port")), 3u);
    EXPECT_EQ(HiveVersion(file), before);
}

// SQLite's locks are the process's record locks, which any close of the same file drops: looking
// at the version while a hive is open here must leave them, or another process could reset the
// log's index under the open hive or write beside its writer.
TEST_F(HiveVersionTest, LookingAtTheVersionLeavesTheLocksOfAHiveOpenInThisProcess) {
    const HiveFile file = MachineHiveFile();
    auto hive = Hive::Open(file, Access::ReadWrite);
    hive->CreateKey(kKey, true);
    const std::string index = file.path + "-shm";
    ASSERT_TRUE(LockedByThisProcess(index));

    for (int look = 0; look < 2; ++look) {
        ASSERT_FALSE(HiveVersion(file).empty());
        EXPECT_TRUE(LockedByThisProcess(index)) << "after look " << look;
    }
    hive->SetValue(kKey, "port", MakeDwordValue(8443));
    EXPECT_EQ(ReadDword(*hive->GetValue(kKey, "port")), 8443u);
}

TEST_F(HiveVersionTest, AReplacedOrRemovedFileIsAnotherVersion) {
    const HiveFile file = MachineHiveFile();
    Hive::Open(file, Access::ReadWrite)->CreateKey(kKey, true);
    const std::string first = HiveVersion(file);
    ASSERT_NE(first, "absent");

    ASSERT_EQ(::rename(file.path.c_str(), (file.path + ".old").c_str()), 0);
    EXPECT_EQ(HiveVersion(file), "absent");
    // A new file in its place, made the same way, starts from the same header.
    Hive::Open(file, Access::ReadWrite)->CreateKey(kKey, true);
    const std::string second = HiveVersion(file);
    EXPECT_NE(second, "absent");
    EXPECT_NE(second, first);
}

}  // namespace
}  // namespace Vorn::Registry
