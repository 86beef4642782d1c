/*
 * Checks how a wrapper brings a pen to a usable state and which state it reports for a pen that is
 * connected, merely paired or unknown. A test hands over a device with SetDevice, calls Connect
 * and then waits for states, because pairing runs on another thread. Most cases run on the mocked
 * BlueZ. The last two use a device whose Pair blocks or throws on demand, to show that neither a
 * hanging nor a failed pairing keeps a later one from starting.
 */
#include "libs/ble/device_wrapper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "fake_central.h"
#include "vorn/ble_rig/bluez_mock_rig.h"
#include "vorn/test_support/eventually.h"

namespace libs {
namespace bluetooth {
namespace {

using State = DeviceWrapper::DeviceState;
using Vorn::BleRig::BluezMockRig;
using Vorn::Testing::Eventually;

const std::string kPenAddress = "F0:11:22:33:44:55";

// A pen on the mocked BlueZ and a wrapper whose reported states are collected.
class DeviceWrapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig_.AddAdapter();
        rig_.AddPen(kPenAddress, "Vellix QX2");
        central_ = Vorn::Ble::CreateBluezCentral();
        pen_ = central_->GetDevice(kPenAddress);
        ASSERT_NE(pen_, nullptr);
        wrapper_ = std::make_unique<DeviceWrapper>(central_);
        // States may be reported from another thread than the test's, hence the lock here and in
        // States.
        wrapper_->SetStateCallback([this](State state) {
            std::lock_guard<std::mutex> guard(lock_);
            states_.push_back(state);
        });
    }
    // The wrapper goes first, while the lock and the list that its state callback writes to are
    // still there.
    void TearDown() override { wrapper_.reset(); }

    // Waits (with a safety net only) until count states were reported.
    std::vector<State> States(std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                // When the deadline passes, whatever has arrived is returned, so a missing state
                // fails the caller's comparison instead of hanging the test. A count of 0 returns
                // at once.
                if (states_.size() >= count || std::chrono::steady_clock::now() > deadline)
                    return states_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::mutex lock_;
    std::vector<State> states_;
    BluezMockRig rig_;
    std::shared_ptr<Vorn::Ble::Central> central_;
    std::shared_ptr<Vorn::Ble::Device> pen_;
    std::unique_ptr<DeviceWrapper> wrapper_;
};

TEST_F(DeviceWrapperTest, ConnectedPenIsSubscribedAndReportedConnected) {
    pen_->Connect();
    // Waits until the stack shows the link, since the wrapper's Connect takes another path for a
    // pen that is not connected.
    ASSERT_TRUE(Eventually([&] { return pen_->IsConnected(); }));
    wrapper_->SetDevice(pen_);
    wrapper_->Connect();
    // Compares the whole list, so an additional state reported by then would fail the test too.
    EXPECT_EQ(States(1), std::vector<State>{State::Connected});
    EXPECT_FALSE(wrapper_->IsPairing());
    EXPECT_EQ(wrapper_->GetName(), "Vellix QX2");
}

TEST_F(DeviceWrapperTest, PairedPenThatIsNotConnectedIsOnlyPaired) {
    pen_->Pair();
    ASSERT_TRUE(Eventually([&] { return pen_->IsPaired(); }));
    wrapper_->SetDevice(pen_);
    wrapper_->Connect();
    EXPECT_EQ(States(1), std::vector<State>{State::OnlyPaired});
    EXPECT_FALSE(wrapper_->IsPairing());
}

TEST_F(DeviceWrapperTest, UnknownPenIsPairedOnThePoolAndReportedWhenNotConnectedAfterwards) {
    wrapper_->SetDevice(pen_);
    wrapper_->Connect();
    // Pairing on this rig does not bring the link up by itself, so the pen ends up paired but is
    // reported Disconnected.
    EXPECT_EQ(States(1), std::vector<State>{State::Disconnected});
    EXPECT_TRUE(Eventually([&] { return pen_->IsPaired(); }));
    EXPECT_FALSE(wrapper_->IsPairing());
}

TEST_F(DeviceWrapperTest, FailedPairingDoesNotBlockTheNextOne) {
    // Keeps the device object usable after the central has forgotten the pen, which is what makes
    // the later pairing attempt fail.
    auto gone = central_->GetDevice(kPenAddress);
    gone->Unpair();  // the stack forgets the device: pairing it fails
    ASSERT_TRUE(Eventually([&] { return central_->GetDevice(kPenAddress) == nullptr; }));
    wrapper_->SetDevice(gone);
    wrapper_->Connect();
    EXPECT_EQ(States(1), std::vector<State>{State::Disconnected});
    EXPECT_TRUE(Eventually([&] { return !wrapper_->IsPairing(); }));

    // A second pen with another address shows that the wrapper can still pair after the failure.
    rig_.AddPen("F0:11:22:33:44:66", "Vellix QX2");
    ASSERT_TRUE(Eventually([&] { return central_->GetDevice("F0:11:22:33:44:66") != nullptr; }));
    auto next = central_->GetDevice("F0:11:22:33:44:66");
    wrapper_->SetDevice(next);
    wrapper_->Connect();
    EXPECT_TRUE(Eventually([&] { return next->IsPaired(); }));
}

TEST_F(DeviceWrapperTest, OnlyStaleBondsOfTheNameAreRemovedBeforePairing) {
    rig_.AddPen("F0:11:22:33:44:66", "Vellix QX2");  // a neighbour's pen, not ours
    rig_.AddPen("F0:11:22:33:44:77", "Vellix QX2");  // our old bond
    // The fixture's pen and the two added here. All three must be known before Connect looks for
    // old bonds.
    ASSERT_TRUE(Eventually([&] { return central_->GetDevices().size() == 3; }));
    auto stale = central_->GetDevice("F0:11:22:33:44:77");
    // The bond is the only difference between the two added pens, which share the name of the pen
    // to be paired.
    stale->Pair();
    ASSERT_TRUE(Eventually([&] { return stale->IsPaired(); }));

    wrapper_->SetDevice(pen_);
    wrapper_->Connect();
    EXPECT_TRUE(Eventually([&] { return central_->GetDevice("F0:11:22:33:44:77") == nullptr; }));
    // Checked once the stale bond is gone, when the removal has demonstrably run, so that the
    // neighbour's survival means something.
    EXPECT_NE(central_->GetDevice("F0:11:22:33:44:66"), nullptr);
}

TEST_F(DeviceWrapperTest, DisconnectWithoutDeviceOrPairingDoesNothing) {
    EXPECT_NO_THROW(wrapper_->Disconnect());
    EXPECT_TRUE(States(0).empty());
    EXPECT_FALSE(wrapper_->IsConnected());
    EXPECT_EQ(wrapper_->GetName(), "");
}

// A device whose pairing the test controls: it blocks until released, or throws.
class ControlledPairingDevice : public Vorn::Ble::Device {
public:
    explicit ControlledPairingDevice(bool throws) : throws_(throws) {}

    std::string Address() const override { return kPenAddress; }
    std::string Name() const override { return "Vellix QX2"; }
    // Neither connected nor paired, whatever happened before, so each Connect on the wrapper leads
    // to a new call of Pair.
    bool IsConnected() const override { return false; }
    bool IsPaired() const override { return false; }
    void Pair() override {
        std::unique_lock<std::mutex> lock(lock_);
        // Counted before blocking or throwing: the number tells how many pairings have begun, not
        // how many succeeded.
        ++pairings_;
        changed_.notify_all();
        if (throws_)
            throw std::runtime_error("stack gave up");
        // The predicate also covers a Release that came before this wait, which then returns
        // immediately.
        changed_.wait(lock, [this] { return released_; });
    }
    void Unpair() override {}
    void Connect() override {}
    void Disconnect() override {}
    std::shared_ptr<Vorn::Ble::Service> GetService(const std::string&) override { return nullptr; }

    void WaitForPairings(int count) {
        std::unique_lock<std::mutex> lock(lock_);
        // Gives up silently after 20 seconds; the assertions that follow in the tests reveal a
        // pairing that never began.
        changed_.wait_for(lock, std::chrono::seconds(20), [&] { return pairings_ >= count; });
    }
    int Pairings() {
        std::lock_guard<std::mutex> lock(lock_);
        return pairings_;
    }
    void Release() {
        std::lock_guard<std::mutex> lock(lock_);
        // Stays true, so one call frees all blocked pairings as well as later ones.
        released_ = true;
        changed_.notify_all();
    }

private:
    const bool throws_;
    std::mutex lock_;
    std::condition_variable changed_;
    int pairings_ = 0;
    bool released_ = false;
};

TEST(DeviceWrapperPairing, DisconnectDoesNotWaitForAPairingInProgress) {
    auto device = std::make_shared<ControlledPairingDevice>(false);
    DeviceWrapper wrapper(std::make_shared<fake::FakeCentral>());
    wrapper.SetDevice(device);
    wrapper.Connect();
    // Makes sure that Pair is really blocking before Disconnect is tried against it.
    device->WaitForPairings(1);
    ASSERT_TRUE(wrapper.IsPairing());

    wrapper.Disconnect();  // returns while Pair still blocks
    EXPECT_FALSE(wrapper.IsPairing());
    wrapper.Connect();  // a new pairing may start at once
    // The first Pair is still blocked at this point, so a count of 2 proves that the second did
    // not queue up behind it.
    device->WaitForPairings(2);
    EXPECT_EQ(device->Pairings(), 2);
    // Lets both blocked Pair calls return; without it their threads would wait forever.
    device->Release();
}

TEST(DeviceWrapperPairing, PairingThatThrowsLeavesLaterPairingsFree) {
    auto device = std::make_shared<ControlledPairingDevice>(true);
    DeviceWrapper wrapper(std::make_shared<fake::FakeCentral>());
    std::atomic<int> disconnects{0};
    wrapper.SetStateCallback([&](State state) {
        if (state == State::Disconnected)
            ++disconnects;
    });
    wrapper.SetDevice(device);
    wrapper.Connect();
    // The exception must not escape the pairing thread; it has to surface as a Disconnected
    // report.
    ASSERT_TRUE(Eventually([&] { return disconnects == 1; }));
    EXPECT_FALSE(wrapper.IsPairing());
    wrapper.Connect();
    // The second attempt throws as well. Reaching a count of 2 is enough, as it shows that the
    // first failure left no pairing marked as running.
    device->WaitForPairings(2);
    EXPECT_EQ(device->Pairings(), 2);
}

}  // namespace
}  // namespace bluetooth
}  // namespace libs
