/*
 * Checks how the switcher chooses between the dongle and the BLE listener as pen replies, device
 * events and shutdown come in. Tests set what is plugged or available, start the switcher, play
 * events through the fakes, and then read the event log, the links' stopped flags and the states
 * pushed to clients. Listener changes can run on a thread other than the one that reports, so
 * several tests flush them before they look. Clearing the log or the pushes midway limits the
 * checks to what follows.
 */
#include <functional>
#include <ostream>
#include <thread>

#include "switcher_fixture.h"

namespace app {
namespace testing {
namespace {

// Type id 2 is the question whether a pen is connected; the log holds it once for each time it was
// sent.
const std::string kConnectQuery = "dongle send 2";
const std::string kConnectedFrom1 = R"({"from":1,"state":"connect"})";
const std::string kDisconnectedFrom1 = R"({"from":1,"state":"disconnect"})";

TEST_F(SwitcherFixture, StartsWithAPluggedDongleListeningAndAskingForThePen) {
    dongle->plugged = 0;
    StartSwitcher();
    ASSERT_TRUE(switcher->CurrentState()->IsEnabled());
    EXPECT_FALSE(dongle->IsStopped());
    EXPECT_EQ(log.Count(kConnectQuery), 1);
    // BLE is not available here, but the fake logs the attempt before it refuses.
    EXPECT_EQ(log.Count("ble start"), 1);
    local->Open();
    // Before any pen has replied, a new client is told -1 for the link.
    EXPECT_EQ(local->PushesOf("/connectState"),
              (std::vector<std::string>{R"({"from":-1,"state":"disconnect"})"}));
}

// Stands for a subsystem added after the switcher: its Initialize looks at the transports.
class InitializeProbe : public Vorn::Subsystem {
public:
    explicit InitializeProbe(std::function<void()> look) : look_(std::move(look)) {}

protected:
    bool Initialize(Vorn::Configuration&) override {
        look_();
        return true;
    }
    void Uninitialize() override {}

private:
    std::function<void()> look_;
};

// The readers hand pen data to the receivers of the later subsystems, so none may run before
// those are initialised.
TEST_F(SwitcherFixture, NoTransportListensBeforeTheLaterSubsystemsAreInitialized) {
    dongle->plugged = 0;
    ble->available = true;
    // Starts as true, so the test also fails if the probe is never run.
    bool listenedEarly = true;
    StartAll({switcher, std::make_shared<InitializeProbe>([&] {
                  // The log is read too, since a start that was refused or already undone would
                  // not show in the stopped flags.
                  listenedEarly = !dongle->IsStopped() || !ble->IsStopped() ||
                                  log.Count("dongle start") + log.Count("ble start") > 0;
              })});
    EXPECT_FALSE(listenedEarly);
    EXPECT_FALSE(dongle->IsStopped());
    EXPECT_FALSE(ble->IsStopped());
    EXPECT_EQ(log.Count("dongle start"), 1);
}

TEST_F(SwitcherFixture, StartsDisabledWithNothingPresentAndTellsNewClients) {
    StartSwitcher();
    EXPECT_FALSE(switcher->CurrentState()->IsEnabled());
    EXPECT_TRUE(dongle->IsStopped());
    // With neither link present BLE is not even tried, unlike the start with a plugged dongle.
    EXPECT_EQ(log.Count("ble start"), 0);
    local->Open();
    EXPECT_EQ(local->PushesOf("/connectState"),
              (std::vector<std::string>{R"({"from":-1,"state":"disconnect"})"}));
}

TEST_F(SwitcherFixture, PushesEachConnectionChangeOnceAndStopsTheOtherListener) {
    dongle->plugged = 0;
    ble->available = true;
    StartSwitcher();
    ASSERT_FALSE(ble->IsStopped());

    Reply(*dongle, true, 1);
    // The same reply again must cause no second push.
    Reply(*dongle, true, 1);
    EXPECT_EQ(local->PushesOf("/connectState"), (std::vector<std::string>{kConnectedFrom1}));
    EXPECT_TRUE(ble->IsStopped());

    // A disconnection reported for the other link is not this pen's.
    Reply(*dongle, false, 3);
    // 3 has bit 1 set and so means BLE, while the pen is connected with 1, over the dongle.
    EXPECT_EQ(local->PushesOf("/connectState").size(), 1u);

    Reply(*dongle, false, 1);
    EXPECT_EQ(local->PushesOf("/connectState"),
              (std::vector<std::string>{kConnectedFrom1, kDisconnectedFrom1}));
    EXPECT_FALSE(ble->IsStopped()) << "BLE listens again once the dongle's pen is gone";
}

TEST_F(SwitcherFixture, TwoReadersReportingAtOncePushOnce) {
    dongle->plugged = 0;
    ble->available = true;
    StartSwitcher();
    for (int round = 0; round < 50; ++round) {
        // Both threads report the same connection, so whichever comes second must find the state
        // already changed and push nothing.
        std::thread dongleReader([&] { dongle->Deliver(ConnectionPayload(true, 1)); });
        std::thread otherReader([&] { dongle->Deliver(ConnectionPayload(true, 1)); });
        // Both must be done before the disconnection is played, or a late report could connect the
        // pen again and break the alternation.
        dongleReader.join();
        otherReader.join();
        dongle->Deliver(ConnectionPayload(false, 1));
    }
    switcher->FlushListenerChanges();
    const auto pushes = local->PushesOf("/connectState");
    // 50 rounds with one connection and one disconnection each.
    ASSERT_EQ(pushes.size(), 100u);
    for (std::size_t i = 0; i < pushes.size(); ++i) {
        EXPECT_EQ(pushes[i], i % 2 == 0 ? kConnectedFrom1 : kDisconnectedFrom1) << i;
    }
}

TEST_F(SwitcherFixture, AReplyAboutTheIdleLinkLeavesTheLiveListenerRunning) {
    dongle->plugged = 0;
    StartSwitcher();
    Reply(*dongle, true, 1);
    // Someone reports the BLE link, not in use: the dongle's listener must keep running.
    Reply(*ble, false, 2);
    // 2 and 3 both have bit 1 set for BLE. Neither the lost nor the found pen there may touch the
    // dongle's listener.
    Reply(*ble, true, 3);
    EXPECT_FALSE(dongle->IsStopped());
    EXPECT_EQ(log.Count("dongle stop"), 0);
}

TEST_F(SwitcherFixture, NeverStopsAListenerFromItsOwnReader) {
    dongle->plugged = 0;
    ble->available = true;
    StartSwitcher();
    // The dongle's reader reports the pen on BLE: the dongle is to stop, but not by that reader.
    std::thread::id readerId;
    std::thread reader([&] {
        readerId = std::this_thread::get_id();
        // Delivered straight from this thread, as a real reader would. A listener that waits for
        // its reader to end could never be stopped from here without waiting for itself.
        dongle->Deliver(ConnectionPayload(true, 3));
    });
    reader.join();
    // The stop is carried out elsewhere, so it must be finished before stopThreads is read.
    switcher->FlushListenerChanges();
    ASSERT_EQ(dongle->stopThreads.size(), 1u);
    EXPECT_NE(dongle->stopThreads[0], readerId);
}

TEST_F(SwitcherFixture, FindsAStillPluggedDongleWhenTheBlePenLeaves) {
    dongle->plugged = 0;
    ble->available = true;
    StartSwitcher();
    // The pen turns up on BLE, which stops the dongle's listener and, in the fake, releases the
    // dongle.
    Reply(*ble, true, 3);
    ASSERT_TRUE(dongle->IsStopped());
    ASSERT_FALSE(dongle->HasDongle()) << "stopping released the dongle";
    log.Clear();

    Reply(*ble, false, 3);
    // The dongle is no longer installed, so listening again takes a new probe. Only then can the
    // pen be asked, once.
    EXPECT_FALSE(dongle->IsStopped());
    EXPECT_EQ(log.Count(kConnectQuery), 1);
}

// With the pen in use over Bluetooth LE, a dongle plugged in is installed but not listened to,
// and the pen stays where it is.
TEST_F(SwitcherFixture, ADonglePluggedWhileThePenIsOnBleIsLeftIdle) {
    dongle->plugged = 0;
    ble->available = true;
    StartSwitcher();
    Reply(*ble, true, 3);
    switcher->FlushListenerChanges();
    local->ClearPushes();
    log.Clear();

    notify->Insert(kExternalDonglePath);
    switcher->FlushListenerChanges();
    // Installed as kind 0 so that it is ready later, but neither started nor asked for a pen.
    EXPECT_EQ(log.Count("dongle install 0"), 1);
    EXPECT_TRUE(dongle->IsStopped());
    EXPECT_EQ(log.Count(kConnectQuery), 0);
    EXPECT_FALSE(ble->IsStopped());
    EXPECT_TRUE(local->PushesOf("/connectState").empty());
}

// One removal while a pen is connected over the dongle of kind 0, with the outcome expected. An
// empty expectedPushes means that clients hear nothing.
struct RemovalCase {
    const char* name;
    bool bleAvailable;
    const char* removedPath;
    // True when no link is left to listen on.
    bool expectDisabled;
    std::vector<std::string> expectedPushes;
};

// Names the case in the test list instead of its bytes.
void PrintTo(const RemovalCase& removal, std::ostream* out) {
    *out << removal.name;
}

class SwitcherRemoval : public SwitcherFixture,
                        public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(SwitcherRemoval, FollowsTheRemovedDevice) {
    const RemovalCase& removal = GetParam();
    dongle->plugged = 0;
    ble->available = removal.bleAvailable;
    StartSwitcher();
    Reply(*dongle, true, 1);
    local->ClearPushes();
    log.Clear();

    notify->Remove(removal.removedPath);
    switcher->FlushListenerChanges();
    // Enabled is negated because the table states the disabled outcome.
    EXPECT_EQ(!switcher->CurrentState()->IsEnabled(), removal.expectDisabled);
    EXPECT_EQ(local->PushesOf("/connectState"), removal.expectedPushes);
}

// The removed path counts only if it is of the installed model. Then the pen is reported gone, and
// BLE decides whether the switcher stays enabled. Another USB device or the other dongle model
// changes neither the state nor the pushes. The names become part of the test names, so they may
// hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, SwitcherRemoval,
    ::testing::Values(
        RemovalCase{"OurDongleWithBle", true, kExternalDonglePath, false, {kDisconnectedFrom1}},
        RemovalCase{"OurDongleWithoutBle", false, kExternalDonglePath, true, {kDisconnectedFrom1}},
        RemovalCase{"OtherUsbWithoutBle", false, kOtherUsbPath, false, {}},
        RemovalCase{"OtherModelWithoutBle", false, kInternalDonglePath, false, {}}),
    [](const ::testing::TestParamInfo<RemovalCase>& info) { return info.param.name; });

TEST_F(SwitcherFixture, RemovingOurDongleWithBleStopsItAndStartsBle) {
    dongle->plugged = 0;
    ble->available = true;
    StartSwitcher();
    Reply(*dongle, true, 1);
    // The connection over the dongle stopped BLE, so a running BLE listener below must come from
    // the removal.
    ASSERT_TRUE(ble->IsStopped());
    notify->Remove(kExternalDonglePath);
    // No flush is called here: both changes must have taken effect when Remove returns.
    EXPECT_TRUE(dongle->IsStopped());
    EXPECT_FALSE(ble->IsStopped());
}

TEST_F(SwitcherFixture, AnUnrelatedRemovalAsksThePenAgainWithoutBle) {
    dongle->plugged = 0;
    StartSwitcher();
    ASSERT_EQ(log.Count(kConnectQuery), 1);
    notify->Remove(kOtherUsbPath);
    // The device is not the dongle, but without BLE the pen is asked again, which makes two
    // queries with the one from the start.
    EXPECT_EQ(log.Count(kConnectQuery), 2);
    ble->available = true;
    notify->Remove(kOtherUsbPath);
    EXPECT_EQ(log.Count(kConnectQuery), 2) << "with BLE available nothing happens";
}

TEST_F(SwitcherFixture, ReplugAfterRemovalListensAgain) {
    dongle->plugged = 0;
    StartSwitcher();
    Reply(*dongle, true, 1);
    notify->Remove(kExternalDonglePath);
    // Without BLE the removal leaves nothing to listen on, so the insertion has to enable the
    // switcher again.
    ASSERT_FALSE(switcher->CurrentState()->IsEnabled());
    log.Clear();

    notify->Insert(kExternalDonglePath);
    EXPECT_TRUE(switcher->CurrentState()->IsEnabled());
    EXPECT_FALSE(dongle->IsStopped());
    EXPECT_EQ(log.Count("dongle install 0"), 1);
    EXPECT_EQ(log.Count(kConnectQuery), 1);

    // A dongle of the other model while one is installed is left alone.
    notify->Insert(kInternalDonglePath);
    // Kind 0 is still installed and must not be replaced by kind 1.
    EXPECT_EQ(log.Count("dongle install 1"), 0);
}

TEST_F(SwitcherFixture, StoppingDisconnectsThePen) {
    dongle->plugged = 0;
    StartSwitcher();
    Reply(*dongle, true, 1);
    local->ClearPushes();
    StopAll();
    EXPECT_TRUE(dongle->IsStopped());
    // The pen sent no reply about this; stopping itself tells the clients that it is gone.
    EXPECT_EQ(local->PushesOf("/connectState"), (std::vector<std::string>{kDisconnectedFrom1}));
}

// Device events keep arriving from the notification thread while the service shuts down: a
// dongle plugged after the stop starts no reader, which would outlive the subsystems it pushes
// through.
TEST_F(SwitcherFixture, DeviceEventsAfterStoppingStartNothing) {
    dongle->plugged = 0;
    ble->available = true;
    StartSwitcher();
    StopAll();
    log.Clear();

    // The removal comes first so that the insertions look like a real replug; both models are then
    // tried.
    notify->Remove(kExternalDonglePath);
    notify->Insert(kExternalDonglePath);
    notify->Insert(kInternalDonglePath);
    EXPECT_TRUE(dongle->IsStopped());
    EXPECT_TRUE(ble->IsStopped());
    EXPECT_FALSE(switcher->CurrentState()->IsEnabled());
    // The fakes log refused attempts too, so zero means that no start was even tried.
    EXPECT_EQ(log.Count("dongle start"), 0);
    EXPECT_EQ(log.Count("ble start"), 0);
}

}  // namespace
}  // namespace testing
}  // namespace app
