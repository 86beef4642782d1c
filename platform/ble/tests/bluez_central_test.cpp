#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "vorn/ble/ble_exception.h"
#include "vorn/ble/central.h"
#include "vorn/ble/uuid.h"
#include "vorn/ble_rig/bluez_mock_rig.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/scoped_variable.h"
#include "vorn/test_support/silent_socket.h"

namespace Vorn::Ble {
namespace {

using BleRig::BluezMockRig;
using Testing::Eventually;

const std::string kPenAddress = "F0:11:22:33:44:55";
const std::string kGeneralService = "efcdab89-6745-2301-efcd-ab8967452301";
const std::string kDfuPacket = "8ec90002-f315-4f60-9fb8-838830daea50";

// Collects what the central's thread hands over, for the test thread to look at.
template <typename T>
class Inbox {
public:
    void Put(T item) {
        std::lock_guard<std::mutex> guard(mutex_);
        items_.push_back(std::move(item));
    }
    std::vector<T> Items() {
        std::lock_guard<std::mutex> guard(mutex_);
        return items_;
    }

private:
    std::mutex mutex_;
    std::vector<T> items_;
};

class BluezCentralTest : public ::testing::Test {
protected:
    std::shared_ptr<Central> MakeCentral() {
        CentralOptions options;
        options.callTimeout = std::chrono::seconds(10);
        return CreateBluezCentral(options);
    }

    BluezMockRig rig_;
};

TEST_F(BluezCentralTest, AdapterPowersOnAndDiscoveryFollowsStartAndStop) {
    rig_.AddAdapter();
    auto central = MakeCentral();
    ASSERT_TRUE(central->IsAvailable());
    central->PowerOn();
    central->StartDiscovery(-80);
    EXPECT_TRUE(Eventually([&] { return central->IsDiscovering(); }));
    central->StopDiscovery();
    EXPECT_TRUE(Eventually([&] { return !central->IsDiscovering(); }));
}

TEST_F(BluezCentralTest, WithoutAdapterNothingIsAvailableAndScanningThrows) {
    auto central = MakeCentral();
    EXPECT_FALSE(central->IsAvailable());
    EXPECT_THROW(central->StartDiscovery(-80), BleException);
    EXPECT_TRUE(central->GetDevices().empty());
}

TEST_F(BluezCentralTest, AppearingDevicesAreReportedWithTheirNames) {
    rig_.AddAdapter();
    auto central = MakeCentral();
    Inbox<DeviceEvent> events;
    central->SetDeviceHandler([&](const DeviceEvent& event) { events.Put(event); });
    rig_.AddPen(kPenAddress, "Vellix QX1");
    rig_.AddPen("F0:11:22:33:44:66", "");

    ASSERT_TRUE(Eventually([&] { return events.Items().size() >= 2; }));
    EXPECT_EQ(events.Items()[0].kind, DeviceEvent::Kind::Added);
    EXPECT_EQ(events.Items()[0].address, kPenAddress);
    auto pen = central->GetDevice(kPenAddress);
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(pen->Name(), "Vellix QX1");
    EXPECT_FALSE(pen->IsConnected());
    EXPECT_EQ(central->GetDevice("F0:11:22:33:44:66")->Name(), "");
    EXPECT_EQ(central->GetDevice("00:00:00:00:00:00"), nullptr);
    EXPECT_EQ(central->GetDevices().size(), 2u);
}

TEST_F(BluezCentralTest, PenPairsConnectsReadsWritesNotifiesAndIsRemoved) {
    rig_.AddAdapter();
    auto central = MakeCentral();
    const std::string path = rig_.AddPen(kPenAddress, "Vellix QX2");
    ASSERT_TRUE(Eventually([&] { return central->GetDevice(kPenAddress) != nullptr; }));
    auto pen = central->GetDevice(kPenAddress);

    pen->Pair();
    EXPECT_TRUE(Eventually([&] { return pen->IsPaired(); }));
    pen->Connect();
    EXPECT_TRUE(Eventually([&] { return pen->IsConnected(); }));
    EXPECT_THROW(pen->Connect(), BleException);  // the stack refuses a second connect

    auto battery = pen->GetService(ShortUuid(0x180F))->GetCharacteristic(ShortUuid(0x2A19));
    ASSERT_NE(battery, nullptr);
    rig_.SetValue(BluezMockRig::BatteryPath(path), "50");
    EXPECT_EQ(battery->Read(), Bytes{0x50});

    auto control = pen->GetService(kGeneralService)->GetCharacteristic(ShortUuid(0x5F01));
    ASSERT_NE(control, nullptr);
    Inbox<Bytes> notified;
    control->Subscribe([&](const Bytes& value) { notified.Put(value); });
    rig_.SetValue(BluezMockRig::GeneralControlPath(path), "aabbcc240006");
    ASSERT_TRUE(Eventually([&] { return !notified.Items().empty(); }));
    EXPECT_EQ(notified.Items()[0], (Bytes{0xAA, 0xBB, 0xCC, 0x24, 0x00, 0x06}));
    control->Unsubscribe();

    control->Write({0x01, 0x02, 0x03});
    auto packet = pen->GetService(ShortUuid(0xFE59))->GetCharacteristic(kDfuPacket);
    packet->WriteWithoutResponse({0x0A});
    EXPECT_EQ(rig_.Writes(BluezMockRig::GeneralControlPath(path)),
              std::vector<std::string>{"010203 request"});
    EXPECT_EQ(rig_.Writes(BluezMockRig::DfuPacketPath(path)),
              std::vector<std::string>{"0a command"});

    pen->Disconnect();
    EXPECT_TRUE(Eventually([&] { return !pen->IsConnected(); }));
    pen->Unpair();
    EXPECT_TRUE(Eventually([&] { return central->GetDevice(kPenAddress) == nullptr; }));
}

TEST_F(BluezCentralTest, WhatACallChangedCanBeReadWhenItReturns) {
    rig_.AddAdapter();
    auto central = MakeCentral();
    const std::string path = rig_.AddPen(kPenAddress, "Vellix QX1");
    rig_.ConnectOnPairing(path);
    ASSERT_TRUE(Eventually([&] { return central->GetDevice(kPenAddress) != nullptr; }));
    auto pen = central->GetDevice(kPenAddress);
    pen->Pair();
    EXPECT_TRUE(pen->IsPaired());
    EXPECT_TRUE(pen->IsConnected());
    for (int round = 0; round < 5; ++round) {
        pen->Disconnect();
        EXPECT_FALSE(pen->IsConnected());
        pen->Connect();
        EXPECT_TRUE(pen->IsConnected());
    }
}

// Pairing waits for the user on real hardware: the central goes on answering meanwhile, so that a
// stop, a look at the adapter or a query of the connection never waits for the pairing to end.
TEST_F(BluezCentralTest, APairingInProgressHoldsUpNothingElse) {
    rig_.AddAdapter();
    auto central = MakeCentral();
    const std::string path = rig_.AddPen(kPenAddress, "Vellix QX1");
    rig_.HoldPairing(path);
    ASSERT_TRUE(Eventually([&] { return central->GetDevice(kPenAddress) != nullptr; }));
    auto pen = central->GetDevice(kPenAddress);
    std::atomic<bool> pairingEnded{false};
    std::atomic<bool> pairingFailed{false};
    std::thread pairing([&] {
        try {
            pen->Pair();
        } catch (const BleException&) {
            pairingFailed = true;
        }
        pairingEnded = true;
    });
    ASSERT_TRUE(Eventually([&] { return rig_.PairingStarted(); }));
    // Only what the central knows already: the mocked BlueZ answers nothing while it pairs.
    EXPECT_EQ(pen->Name(), "Vellix QX1");
    EXPECT_FALSE(pen->IsPaired());
    EXPECT_EQ(central->GetDevices().size(), 1u);
    EXPECT_FALSE(pairingEnded);
    rig_.ReleasePairing();
    pairing.join();
    EXPECT_FALSE(pairingFailed);
    EXPECT_TRUE(pen->IsPaired());
}

// The service may let go of the central from a notification's handler (a pen that stops the
// link); the central then ends without waiting for the thread that is running the handler.
TEST_F(BluezCentralTest, CentralReleasedInsideANotificationEndsCleanly) {
    rig_.AddAdapter();
    const std::string path = rig_.AddPen(kPenAddress, "Vellix QX1");
    struct Owners {
        std::shared_ptr<Central> central;
        std::shared_ptr<Device> pen;
        std::shared_ptr<Characteristic> battery;
    };
    auto owners = std::make_shared<Owners>();
    owners->central = MakeCentral();
    ASSERT_TRUE(Eventually([&] { return owners->central->GetDevice(kPenAddress) != nullptr; }));
    owners->pen = owners->central->GetDevice(kPenAddress);
    owners->pen->Connect();
    owners->battery =
        owners->pen->GetService(ShortUuid(0x180F))->GetCharacteristic(ShortUuid(0x2A19));
    ASSERT_NE(owners->battery, nullptr);
    std::atomic<bool> released{false};
    owners->battery->Subscribe([owners, &released](const Bytes&) {
        owners->battery.reset();
        owners->pen.reset();
        owners->central.reset();
        released = true;
    });
    rig_.SetValue(BluezMockRig::BatteryPath(path), "50");
    EXPECT_TRUE(Eventually([&] { return released.load(); }));
}

// A pen's services appear a moment after its link comes up, once BlueZ has discovered them. A
// look at them waits for that, also from inside the central's own handlers.
TEST_F(BluezCentralTest, ServicesOfAFreshLinkAreAwaited) {
    rig_.AddAdapter();
    const std::string path = rig_.AddPen(kPenAddress, "Vellix QX1");
    auto central = MakeCentral();
    ASSERT_TRUE(Eventually([&] { return central->GetDevice(kPenAddress) != nullptr; }));
    auto pen = central->GetDevice(kPenAddress);
    // The mock exports the services from the start, so what shows the wait is that the look
    // returns only after the services were declared resolved.
    std::atomic<bool> resolving{false};
    Inbox<bool> foundAfterResolving;
    central->SetDeviceHandler([&](const DeviceEvent& event) {
        const auto& changed = event.changedProperties;
        if (std::find(changed.begin(), changed.end(), "Connected") != changed.end() &&
            pen->IsConnected())
            foundAfterResolving.Put(pen->GetService(ShortUuid(0x180F)) != nullptr && resolving);
    });
    std::thread resolver([&] {
        Eventually([&] { return pen->IsConnected(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the handler start
        resolving = true;
        rig_.ResolveServices(path);
    });
    rig_.SetLinkUpUnresolved(path);
    resolver.join();
    ASSERT_TRUE(Eventually([&] { return !foundAfterResolving.Items().empty(); }));
    EXPECT_EQ(foundAfterResolving.Items(), std::vector<bool>{true});
}

TEST_F(BluezCentralTest, AdapterHandlerHearsEveryChangeOfAvailability) {
    rig_.AddAdapter();
    auto central = MakeCentral();
    ASSERT_TRUE(central->IsAvailable());
    Inbox<bool> told;
    central->SetAdapterHandler([&](bool available) { told.Put(available); });
    rig_.SetPowered(false);
    ASSERT_TRUE(Eventually([&] { return told.Items().size() == 1; }));
    rig_.SetPowered(true);
    ASSERT_TRUE(Eventually([&] { return told.Items().size() == 2; }));
    rig_.RemoveAdapter();
    ASSERT_TRUE(Eventually([&] { return told.Items().size() == 3; }));
    rig_.AddAdapter();
    ASSERT_TRUE(Eventually([&] { return told.Items().size() == 4; }));
    EXPECT_EQ(told.Items(), (std::vector<bool>{false, true, false, true}));
}

TEST_F(BluezCentralTest, OnlyBlueZItselfIsBelieved) {
    rig_.AddAdapter();
    auto central = MakeCentral();
    rig_.ForgeDeviceAdded("66:66:66:66:66:66", "Vellix QX1");
    rig_.AddPen(kPenAddress, "Vellix QX1");  // BlueZ's own news, sent after the forged one
    ASSERT_TRUE(Eventually([&] { return central->GetDevice(kPenAddress) != nullptr; }));
    EXPECT_EQ(central->GetDevice("66:66:66:66:66:66"), nullptr);
    EXPECT_EQ(central->GetDevices().size(), 1u);
}

TEST_F(BluezCentralTest, MissingServicesAndCharacteristicsAreEmpty) {
    rig_.AddAdapter();
    auto central = MakeCentral();
    rig_.AddPen(kPenAddress, "Vellix QX1", {ShortUuid(0xFE59), ShortUuid(0x2A19)});
    ASSERT_TRUE(Eventually([&] { return central->GetDevice(kPenAddress) != nullptr; }));
    auto pen = central->GetDevice(kPenAddress);
    EXPECT_EQ(pen->GetService(ShortUuid(0xFE59)), nullptr);
    auto battery = pen->GetService(ShortUuid(0x180F));
    ASSERT_NE(battery, nullptr);
    EXPECT_EQ(battery->GetCharacteristic(ShortUuid(0x2A19)), nullptr);
}

TEST_F(BluezCentralTest, AdapterVanishingRemovesItsDevicesAndLaterCallsThrow) {
    rig_.AddAdapter();
    auto central = MakeCentral();
    Inbox<DeviceEvent> events;
    central->SetDeviceHandler([&](const DeviceEvent& event) { events.Put(event); });
    rig_.AddPen(kPenAddress, "Vellix QX1");
    ASSERT_TRUE(Eventually([&] { return central->GetDevice(kPenAddress) != nullptr; }));
    auto pen = central->GetDevice(kPenAddress);

    rig_.RemoveAdapter();
    EXPECT_TRUE(Eventually([&] { return !central->IsAvailable(); }));
    EXPECT_TRUE(Eventually([&] {
        auto items = events.Items();
        return !items.empty() && items.back().kind == DeviceEvent::Kind::Removed &&
               items.back().address == kPenAddress;
    }));
    EXPECT_TRUE(central->GetDevices().empty());
    EXPECT_THROW(pen->Connect(), BleException);
}

// CPU time, in clock ticks, that the central's reader threads have used so far.
long ReaderCpuTicks() {
    long ticks = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name != "BLE D-Bus")
            continue;
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // Fields after the command's closing parenthesis: state is the 3rd, utime and stime the
        // 14th and 15th.
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        for (int number = 3; number <= 15 && fields >> field; ++number) {
            if (number >= 14)
                ticks += std::stol(field);
        }
    }
    return ticks;
}

// When the system bus goes away (restarted, say), the reader has nothing left to read: it rests
// instead of spinning on the dead connection.
TEST(BluezCentralLostBus, ReaderRestsOnceTheBusIsGone) {
    auto rig = std::make_unique<BluezMockRig>();
    rig->AddAdapter();
    CentralOptions options;
    options.callTimeout = std::chrono::seconds(10);
    auto central = CreateBluezCentral(options);
    ASSERT_TRUE(central->IsAvailable());
    rig.reset();  // stops the bus
    const long before = ReaderCpuTicks();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // A spinning reader uses the whole second (about 100 ticks) when it gets a core.
    EXPECT_LT(ReaderCpuTicks() - before, 20);
}

TEST(BluezCentralLostBus, NothingIsAvailableOnceTheBusIsGone) {
    auto rig = std::make_unique<BluezMockRig>();
    rig->AddAdapter();
    auto central = CreateBluezCentral();
    ASSERT_TRUE(central->IsAvailable());
    rig.reset();  // stops the bus, and BlueZ with it
    EXPECT_FALSE(central->IsAvailable());
}

// A system bus that takes the connection and never answers (a wedged one), whose authentication
// sd-bus waits for 90 s by itself: making the central waits for the bus at most its connection
// time-out (2 s by default) and fails with "cannot open the system bus"; Bluetooth LE is then not
// available, as without a bus.
TEST(BluezCentralSilentBus, ABusThatNeverAnswersGivesNoCentral) {
    Testing::SilentSocket silent;
    ASSERT_FALSE(silent.Path().empty());
    Testing::ScopedVariable bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + silent.Path());
    auto made = std::async(std::launch::async, []() -> std::string {
        try {
            CreateBluezCentral();
            return "a central";
        } catch (const BleException& error) {
            return error.what();
        }
    });
    // A safety net well past the bound; the unbounded wait lasts three times as long.
    ASSERT_EQ(made.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "still waiting for the bus";
    const std::string outcome = made.get();
    EXPECT_NE(outcome.find("cannot open the system bus"), std::string::npos) << outcome;
}

}  // namespace
}  // namespace Vorn::Ble
