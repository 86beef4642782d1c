#include "libs/ble/ble_device_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "fake_central.h"
#include "vorn/ble/uuid.h"
#include "vorn/ble_rig/bluez_mock_rig.h"
#include "vorn/test_support/eventually.h"

namespace libs {
namespace bluetooth {
namespace {

using Vorn::BleRig::BluezMockRig;
using Vorn::Testing::Eventually;

const std::string kPenAddress = "F0:11:22:33:44:55";

// The device service over the mocked BlueZ, with the pen payloads it hands on collected.
class BleDeviceServiceTest : public ::testing::Test {
protected:
    void StartService() {
        service_ = BleDeviceService::New();
        service_->SetDataCallback(
            [this](const std::uint8_t* data, std::size_t length, ReceiverType type) {
                std::lock_guard<std::mutex> guard(lock_);
                payloads_.push_back({data, data + length});
                types_.push_back(type);
            });
    }
    std::vector<std::vector<std::uint8_t>> Payloads() {
        std::lock_guard<std::mutex> guard(lock_);
        return payloads_;
    }
    void TearDown() override { service_.reset(); }

    std::mutex lock_;
    std::vector<std::vector<std::uint8_t>> payloads_;
    std::vector<ReceiverType> types_;
    BluezMockRig rig_;
    std::shared_ptr<BleDeviceService> service_;
};

TEST_F(BleDeviceServiceTest, WithoutAdapterTheServiceCannotStart) {
    StartService();
    EXPECT_TRUE(service_->IsSupported());  // the stack is there, without an adapter
    EXPECT_FALSE(service_->IsAvailable());
    EXPECT_FALSE(service_->Start());
    EXPECT_FALSE(service_->HasConnectedDevice());
    EXPECT_NO_THROW(service_->QueryConnection());
}

TEST(BleDeviceServiceWithoutStack, IsUnsupportedAndDoesNothing) {
    auto service = BleDeviceService::New([] { return nullptr; });
    EXPECT_FALSE(service->IsSupported());
    EXPECT_FALSE(service->IsAvailable());
    EXPECT_FALSE(service->Start());
    EXPECT_FALSE(service->HasConnectedDevice());
    EXPECT_NO_THROW(service->QueryConnection());
    EXPECT_NO_THROW(service->Stop());
}

TEST_F(BleDeviceServiceTest, ConnectedPenIsReportedWithItsDataAndDisconnectedOnStop) {
    rig_.AddAdapter();
    const std::string path = rig_.AddPen(kPenAddress, "Vellix QX1");
    {
        auto central = Vorn::Ble::CreateBluezCentral();
        central->GetDevice(kPenAddress)->Connect();
    }
    StartService();
    ASSERT_TRUE(Eventually([&] { return service_->HasConnectedDevice(); }));
    ASSERT_TRUE(service_->Start());
    EXPECT_TRUE(service_->Start());  // already started: nothing more happens
    ASSERT_TRUE(Eventually([&] { return Payloads().size() == 1; }));
    EXPECT_EQ(Payloads()[0][0], 1);     // connection reply
    EXPECT_EQ(Payloads()[0][3], 1);     // connected
    EXPECT_EQ(Payloads()[0][10], '0');  // a QX1

    rig_.SetValue(BluezMockRig::BatteryPath(path), "50");
    ASSERT_TRUE(Eventually([&] { return Payloads().size() == 2; }));
    EXPECT_EQ(Payloads()[1][0], 3);
    EXPECT_EQ(Payloads()[1][3], 0x50);

    service_->Stop();
    ASSERT_EQ(Payloads().size(), 3u);
    EXPECT_EQ(Payloads()[2][3], 0);  // disconnected
    service_->Stop();                // stopped already: no second report
    EXPECT_EQ(Payloads().size(), 3u);
}

TEST_F(BleDeviceServiceTest, ScanningPairsPensFoundByNameOnly) {
    rig_.AddAdapter();
    StartService();
    ASSERT_TRUE(service_->Start());
    rig_.AddPen("F0:11:22:33:44:66", "My Vellix QX1");  // other text in front: not a pen
    rig_.AddPen(kPenAddress, "Vellix QX1-3F2A");
    auto central = Vorn::Ble::CreateBluezCentral();
    EXPECT_TRUE(Eventually([&] {
        auto pen = central->GetDevice(kPenAddress);
        return pen && pen->IsPaired();
    }));
    EXPECT_FALSE(central->GetDevice("F0:11:22:33:44:66")->IsPaired());
}

// A pen heard while the last one is being let go is not taken up only to be dropped by that
// let-go: afterwards the pen reported connected is the one held and subscribed.
TEST(BleDeviceServiceRace, PenFoundWhileTheLastIsLetGoIsTakenUpAfterwards) {
    const std::string battery = Vorn::Ble::ShortUuid(0x2A19);
    auto central = std::make_shared<fake::FakeCentral>();
    auto lacking = std::make_shared<fake::FakeDevice>("F0:11:22:33:44:55", "Vellix QX1");
    lacking->Omit(Vorn::Ble::ShortUuid(0x180F), battery);  // its subscription fails
    lacking->connected = true;
    auto next = std::make_shared<fake::FakeDevice>("F0:11:22:33:44:66", "Vellix QX1");
    next->connected = true;
    // The next pen is heard just while the service lets the first one go.
    lacking->onDisconnect = [&] { central->Advertise(next->Address()); };

    auto service = BleDeviceService::New([&] { return central; });
    std::mutex lock;
    std::vector<std::uint8_t> states;
    service->SetDataCallback([&](const std::uint8_t* data, std::size_t length, ReceiverType) {
        std::lock_guard<std::mutex> guard(lock);
        if (length > 3 && data[0] == 1)
            states.push_back(data[3]);
    });
    ASSERT_TRUE(service->Start());
    central->Add(lacking);
    central->Add(next);
    central->Advertise(lacking->Address());  // found, fails to subscribe and is let go
    service->QueryConnection();              // the system tells of the next pen's arrival
    EXPECT_TRUE(next->Characteristic(Vorn::Ble::ShortUuid(0x180F), battery)->IsSubscribed());
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), 1);  // connected
}

// A bonded pen that refuses a connection (out of range for a moment) is connected when it is heard
// again, instead of being ignored from then on.
TEST(BleDeviceServiceLinking, BondedPenWhoseConnectionFailedIsConnectedWhenHeardAgain) {
    class RefusingFirstConnection : public fake::FakeDevice {
    public:
        using fake::FakeDevice::FakeDevice;
        void Connect() override {
            if (attempts++ == 0)
                throw std::runtime_error("out of range");
            connected = true;
        }
        std::atomic<int> attempts{0};
    };
    auto central = std::make_shared<fake::FakeCentral>();
    auto pen = std::make_shared<RefusingFirstConnection>(kPenAddress, "Vellix QX1");
    pen->paired = true;
    central->Add(pen);
    auto service = BleDeviceService::New([&] { return central; });
    std::atomic<bool> reportedConnected{false};
    service->SetDataCallback([&](const std::uint8_t* data, std::size_t length, ReceiverType) {
        if (length > 3 && data[0] == 1 && data[3] == 1)
            reportedConnected = true;
    });
    ASSERT_TRUE(service->Start());
    // The pen advertises again and again, as it does while it is on and not connected.
    EXPECT_TRUE(Eventually([&] {
        central->Advertise(pen->Address());
        return reportedConnected.load();
    }));
    EXPECT_EQ(pen->attempts, 2);
}

// A device event while a bonded pen is being connected leaves the attempt alone, as it leaves a
// pairing alone.
TEST(BleDeviceServiceLinking, AQueryDuringTheConnectionAttemptLeavesItAlone) {
    class SlowToConnect : public fake::FakeDevice {
    public:
        using fake::FakeDevice::FakeDevice;
        void Connect() override {
            std::unique_lock<std::mutex> lock(mutex);
            connecting = true;
            changed.notify_all();
            changed.wait(lock, [this] { return released; });
            connected = true;
        }
        void Release() {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
            changed.notify_all();
        }
        std::mutex mutex;
        std::condition_variable changed;
        bool connecting = false;
        bool released = false;
    };
    auto central = std::make_shared<fake::FakeCentral>();
    auto pen = std::make_shared<SlowToConnect>(kPenAddress, "Vellix QX1");
    pen->paired = true;
    std::atomic<int> cancels{0};
    pen->onDisconnect = [&] { ++cancels; };
    central->Add(pen);
    auto service = BleDeviceService::New([&] { return central; });
    std::atomic<bool> reportedConnected{false};
    service->SetDataCallback([&](const std::uint8_t* data, std::size_t length, ReceiverType) {
        if (length > 3 && data[0] == 1 && data[3] == 1)
            reportedConnected = true;
    });
    ASSERT_TRUE(service->Start());
    central->Advertise(pen->Address());
    {
        std::unique_lock<std::mutex> lock(pen->mutex);
        ASSERT_TRUE(
            pen->changed.wait_for(lock, std::chrono::seconds(20), [&] { return pen->connecting; }));
    }
    service->QueryConnection();  // some device came or went meanwhile
    EXPECT_EQ(cancels, 0);
    pen->Release();
    EXPECT_TRUE(Eventually([&] { return reportedConnected.load(); }));
}

// BlueZ brings the pen's link up while pairing it, so nothing announces the connection later: the
// service takes the pen up when the pairing ends.
TEST_F(BleDeviceServiceTest, PenConnectedByItsPairingIsTakenUpWhenThePairingEnds) {
    rig_.AddAdapter();
    const std::string path = rig_.AddPen(kPenAddress, "Vellix QX1");
    rig_.ConnectOnPairing(path);
    StartService();
    ASSERT_TRUE(service_->Start());
    ASSERT_TRUE(rig_.Advertise(path));
    ASSERT_TRUE(Eventually([&] { return Payloads().size() == 1; }));
    EXPECT_EQ(Payloads()[0][0], 1);  // connection reply
    EXPECT_EQ(Payloads()[0][3], 1);  // connected
    EXPECT_TRUE(rig_.IsNotifying(BluezMockRig::BatteryPath(path)));
}

// BlueZ leaves the link of a bonded pen that is not connected to whoever wants it: the service
// connects the pen when it hears it, and takes it up.
TEST_F(BleDeviceServiceTest, BondedPenHeardWhileScanningIsConnectedAndTakenUp) {
    rig_.AddAdapter();
    const std::string path = rig_.AddPen(kPenAddress, "Vellix QX1");
    {
        auto central = Vorn::Ble::CreateBluezCentral();
        ASSERT_TRUE(Eventually([&] { return central->GetDevice(kPenAddress) != nullptr; }));
        central->GetDevice(kPenAddress)->Pair();  // bonded earlier, link down
    }
    ASSERT_TRUE(Eventually([&] { return rig_.IsPaired(path) && !rig_.IsConnected(path); }));
    StartService();
    ASSERT_TRUE(service_->Start());
    ASSERT_TRUE(rig_.Advertise(path));
    ASSERT_TRUE(Eventually([&] { return Payloads().size() == 1; }));
    EXPECT_EQ(Payloads()[0][3], 1);  // connected
    EXPECT_TRUE(rig_.IsConnected(path));
    EXPECT_TRUE(rig_.IsNotifying(BluezMockRig::BatteryPath(path)));
}

}  // namespace
}  // namespace bluetooth
}  // namespace libs
