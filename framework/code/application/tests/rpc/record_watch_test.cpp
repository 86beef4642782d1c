// What ends discovery's wait between polls. A wait that should end is run with a safety net: when
// it has not ended after half a minute it is woken, which reads as "not due" and fails the check.
#include "rpc/record_watch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>

#include "temp_registry.h"
#include "vorn/registry/hive.h"

namespace Vorn {
namespace Rpc {
namespace {

using namespace std::chrono_literals;

constexpr auto kNoInterval = std::chrono::hours(1);

bool WaitWithSafetyNet(RecordWatch& watch, std::chrono::nanoseconds interval) {
    auto due = std::async(std::launch::async, [&] { return watch.Wait(interval); });
    if (due.wait_for(30s) != std::future_status::ready) {
        watch.Wake();
    }
    return due.get();
}

pid_t StartSleeper() {
    const pid_t pid = fork();
    if (pid == 0) {
        pause();
        _exit(0);
    }
    return pid;
}

void WriteRecordPort(std::uint32_t port) {
    const Registry::KeyPath key = {"Software", "Vorn", "Rpc", "Node"};
    auto hive = Registry::Hive::Open(Registry::MachineHiveFile(), Registry::Access::ReadWrite);
    hive->CreateKey(key, true);
    hive->SetValue(key, "port", Registry::MakeDwordValue(port));
}

using RecordWatchTest = Registry::TempRegistryTest;

TEST_F(RecordWatchTest, AWriteToAStoreMakesAPollDueWhetherTheStoreExistedOrNot) {
    RecordWatch watch;
    watch.Follow({}, false);
    WriteRecordPort(1);  // makes the machine store
    EXPECT_TRUE(WaitWithSafetyNet(watch, kNoInterval));
    WriteRecordPort(2);
    EXPECT_TRUE(WaitWithSafetyNet(watch, kNoInterval));
}

// The poll that a write makes due may read the store before the write's commit shows, and the
// commit itself makes no event: one more poll is due soon after, without another write.
TEST_F(RecordWatchTest, AWriteMakesASecondPollDueSoonAfterTheFirst) {
    RecordWatch watch;
    watch.Follow({}, false);
    WriteRecordPort(1);
    ASSERT_TRUE(WaitWithSafetyNet(watch, kNoInterval));
    EXPECT_TRUE(WaitWithSafetyNet(watch, kNoInterval));
}

TEST_F(RecordWatchTest, TheEndOfAServingProcessMakesAPollDue) {
    const pid_t server = StartSleeper();
    ASSERT_GT(server, 0);
    RecordWatch watch;
    watch.Follow({server}, false);
    watch.Wake();
    ASSERT_FALSE(watch.Wait(kNoInterval));  // takes up the process, and returns at once
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    EXPECT_TRUE(WaitWithSafetyNet(watch, kNoInterval));
}

// Where no event would tell, the interval ends the wait; Wake ends it at once without a poll.
TEST_F(RecordWatchTest, TheIntervalBoundsTheWaitOnlyWhereNoEventWouldTell) {
    const pid_t gone = StartSleeper();
    ASSERT_GT(gone, 0);
    kill(gone, SIGKILL);
    waitpid(gone, nullptr, 0);
    RecordWatch watch;
    watch.Follow({}, true);  // a record whose process does not run
    EXPECT_TRUE(WaitWithSafetyNet(watch, 1ms));
    watch.Follow({gone}, false);  // a serving process whose end cannot be watched
    EXPECT_TRUE(WaitWithSafetyNet(watch, 1ms));

    watch.Follow({getpid()}, false);
    watch.Wake();
    EXPECT_FALSE(watch.Wait(kNoInterval));
}

}  // namespace
}  // namespace Rpc
}  // namespace Vorn
