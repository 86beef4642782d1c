// The real VellixService over Bluetooth LE: the rig's mocked BlueZ is the service's system bus, the
// pen simulator plays the USB dongles beside it, and a WebSocket client follows the pen from the
// service's pushes. The device notifier hears of the pen's Bluetooth link (udev's "bluetooth"
// devices) coming or going through its test socket, the way it hears of the dongles.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "laser_desktop.h"
#include "pen_simulator/pen_simulator.h"
#include "service_rig.h"
#include "service_test_support.h"
#include "vorn/ble_rig/bluez_mock_rig.h"
#include "vorn/system_notify/device_event_socket.h"
#include "vorn/test_support/eventually.h"
#include "vorn/testing/local_client.h"

namespace vellix {
namespace testing {
namespace {

using pen_simulator::Dongle;
using pen_simulator::PenSimulator;
using Vorn::BleRig::BluezMockRig;
using Vorn::Testing::Eventually;
using Vorn::Testing::WebsocketClient;

const std::string kNoPen = R"({"from":-1,"state":"disconnect"})";
const std::string kQx1Connected = R"({"from":3,"state":"connect"})";
const std::string kQx1Disconnected = R"({"from":3,"state":"disconnect"})";
// Over Bluetooth LE a written frame has no report id in front.
constexpr std::size_t kBleCommandAt = 3;
// The version request and, for a QX1, the function-key click and press frames.
const std::vector<std::string> kQx1Requests{"20/04", "24/00:02,00", "24/00:02,02"};

std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(at, 2), nullptr, 16)));
    }
    return bytes;
}

std::string ToHex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0F];
    }
    return hex;
}

class ServiceBleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ble_.AddAdapter();
        simulator_ = std::make_unique<PenSimulator>(rig_.Folder());
        UsePenSimulator(rig_, *simulator_);
        rig_.SetEnvironment("DBUS_SYSTEM_BUS_ADDRESS", ble_.Address());
    }
    void TearDown() override {
        client_.Close();
        rig_.Stop();
    }

    // Starts the service and reads its first connection push: no pen yet.
    void StartService() {
        ASSERT_TRUE(rig_.Start());
        ASSERT_TRUE(client_.Connect(rig_.Port(), "/VellixService"));
        ASSERT_TRUE(pushes_.Await("/connectState", kNoPen));
    }

    // A pen in range that the stack has not met; pairing it brings its link up, as with BlueZ.
    // Added while the service scans, it would be found before that is so.
    std::string AddPen(const std::string& name, const std::vector<std::string>& omitted = {}) {
        char address[32];
        std::snprintf(address, sizeof address, "F0:11:22:33:44:%02X", ++pens_);
        const std::string pen = ble_.AddPen(address, name, omitted);
        ble_.ConnectOnPairing(pen);
        return pen;
    }

    // The device notifier's word that the pen's Bluetooth link came or went, told again until
    // done holds: the notifier and BlueZ reach the service on threads of their own, so the first
    // word may come before the service has heard BlueZ's news.
    bool ReportBluetoothDeviceUntil(Vorn::DeviceAction action, const std::function<bool()>& done) {
        Vorn::DeviceEvent event;
        event.action = action;
        event.paths.push_back(
            "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.0/bluetooth/hci0/hci0:3585");
        return Eventually([&] {
            return Vorn::SendDeviceEvent(rig_.Folder() + "/device-events", event) && done();
        });
    }
    // The service has taken the pen up: it listens to the pen's battery.
    std::function<bool()> Subscribed(const std::string& pen, bool subscribed = true) {
        return [this, pen, subscribed] {
            return ble_.IsNotifying(BluezMockRig::BatteryPath(pen)) == subscribed;
        };
    }

    // The pen advertises while the service scans; the service pairs it and takes it up when the
    // pairing ends. The system reports the link's arrival as well, as udev does.
    void BringIn(const std::string& pen) {
        ASSERT_TRUE(Eventually([&] { return ble_.IsDiscovering(); }));
        ASSERT_TRUE(ble_.Advertise(pen));
        ASSERT_TRUE(Eventually([&] { return ble_.IsConnected(pen); }));
        EXPECT_TRUE(ble_.IsPaired(pen));
        ASSERT_TRUE(ReportBluetoothDeviceUntil(Vorn::DeviceAction::Arrival, Subscribed(pen)));
    }

    std::vector<std::string> GeneralControlRequests(const std::string& pen) {
        std::vector<std::string> names;
        for (const auto& write : ble_.Writes(BluezMockRig::GeneralControlPath(pen))) {
            const std::string hex = write.substr(0, write.find(' '));
            EXPECT_EQ(write.substr(hex.size()), " request");
            names.push_back(FrameName(FromHex(hex), kBleCommandAt));
        }
        return names;
    }

    BluezMockRig ble_;
    ServiceRig rig_;
    std::unique_ptr<PenSimulator> simulator_;
    WebsocketClient client_;
    PushReader pushes_{client_};
    int pens_ = 0;
};

struct PenCase {
    std::string label;
    std::string name;
    std::string connected;
    std::vector<std::string> requests;
};

class ServiceBlePenTest : public ServiceBleTest, public ::testing::WithParamInterface<PenCase> {};

TEST_P(ServiceBlePenTest, FindsPairsAndConnectsThePenByItsNameAndFollowsItsValues) {
    const std::string pen = AddPen(GetParam().name);
    ble_.SetValue(BluezMockRig::BatteryPath(pen), "50");
    StartService();
    BringIn(pen);
    ASSERT_TRUE(pushes_.Await("/connectState", GetParam().connected));
    ASSERT_TRUE(pushes_.Await("/battery", R"({"percentage":80})"));  // read on connection
    EXPECT_EQ(GeneralControlRequests(pen), GetParam().requests);

    // Notified values of every length: none too long for a frame or empty gets through.
    ble_.SetValue(BluezMockRig::BatteryPath(pen), std::string(2 * 70, '1'));
    ble_.SetValue(BluezMockRig::BatteryPath(pen), "");
    ble_.SetValue(BluezMockRig::GeneralControlPath(pen), "aabbcc");
    // A button frame goes to the button receivers only, however much it looks like a battery
    // reply to the pen's receiver.
    ble_.SetValue(BluezMockRig::GeneralControlPath(pen),
                  ToHex(PenSimulator::MakeReport(0x24, 0x03, {0x11})));
    ble_.SetValue(BluezMockRig::BatteryPath(pen), "23");
    ASSERT_TRUE(pushes_.Await("/battery", R"({"percentage":35})"));
    // A pen frame on the general control characteristic reaches the pen's receiver.
    ble_.SetValue(BluezMockRig::GeneralControlPath(pen),
                  ToHex(PenSimulator::MakeReport(0x20, 0x03, {0x55})));
    ASSERT_TRUE(pushes_.Await("/battery", R"({"percentage":85})"));
    EXPECT_EQ(pushes_.Seen("/battery"),
              (std::vector<std::string>{R"({"percentage":0})", R"({"percentage":80})",
                                        R"({"percentage":35})", R"({"percentage":85})"}));
    EXPECT_EQ(pushes_.Count("/connectState", GetParam().connected), 1);
    EXPECT_EQ(rig_.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Models, ServiceBlePenTest,
    ::testing::Values(PenCase{"Qx1", "Vellix QX1", kQx1Connected, kQx1Requests},
                      PenCase{"SuffixedQx1", "Vellix QX1-3F2A", kQx1Connected, kQx1Requests},
                      PenCase{"Qx2", "Vellix QX2", R"({"from":2,"state":"connect"})", {"20/04"}}),
    [](const ::testing::TestParamInfo<PenCase>& info) { return info.param.label; });

void PrintTo(const PenCase& pen, std::ostream* out) {
    *out << pen.name;
}

TEST_F(ServiceBleTest, ThePenDroppingItsLinkIsToldAndTheBondedPenIsTakenBackWhenItReturns) {
    const std::string pen = AddPen("Vellix QX1");
    StartService();
    BringIn(pen);
    ASSERT_TRUE(pushes_.Await("/connectState", kQx1Connected));

    // Switched off or out of range, played as a developer plays it from a shell.
    ASSERT_TRUE(ble_.DropLink(pen, rig_.Folder() + "/device-events"));
    ASSERT_TRUE(pushes_.Await("/connectState", kQx1Disconnected));
    EXPECT_TRUE(ble_.IsDiscovering());  // still looking for pens

    ble_.SetLinkUp(pen, true);  // the bonded pen comes back by itself
    ASSERT_TRUE(ReportBluetoothDeviceUntil(Vorn::DeviceAction::Arrival, Subscribed(pen)));
    ASSERT_TRUE(pushes_.Await("/connectState", kQx1Connected));
    EXPECT_EQ(GeneralControlRequests(pen),
              (std::vector<std::string>{"20/04", "24/00:02,00", "24/00:02,02", "20/04",
                                        "24/00:02,00", "24/00:02,02"}));
}

// A QX2 pen whose Bluetooth link drops while the laser is on switches it off as the off-key would:
// the client hears it and hides its ring, and the pointer shows the user's arrow again.
TEST_F(ServiceBleTest, ThePenDroppingItsLinkSwitchesTheLaserOff) {
    LaserDesktop desktop(rig_.Folder() + "/desktop", false);
    if (!desktop.Problem().empty()) {
        GTEST_SKIP() << desktop.Problem();
    }
    auto program = desktop.OpenProgram();
    rig_.SetEnvironment("VORN_DESKTOP_DISPLAY", desktop.Name());
    rig_.SetEnvironment("XCURSOR_PATH", desktop.Theme());
    const std::string pen = AddPen("Vellix QX2");
    StartService();
    BringIn(pen);
    ASSERT_TRUE(pushes_.Await("/connectState", R"({"from":2,"state":"connect"})"));
    ASSERT_TRUE(PressOnKeyUntilHeard(pushes_, desktop.Name()));
    ASSERT_TRUE(IsLaser(desktop.At(320, 240, IsLaser)));

    ASSERT_TRUE(ble_.DropLink(pen, rig_.Folder() + "/device-events"));
    ASSERT_TRUE(pushes_.Await("/connectState", R"({"from":2,"state":"disconnect"})"));
    EXPECT_TRUE(pushes_.Await("/functionKey/state", R"({"index":0,"state":false})"));
    EXPECT_TRUE(pushes_.Await("/cursor", R"({"show":false})"));
    desktop.ExpectUsersArrowOverWindowThenBackground(*program);
    EXPECT_EQ(rig_.Stop(), 0);  // while its desktop is there
}

TEST_F(ServiceBleTest, ThePenOnTheDongleStopsBluetoothLeAndLosingTheDongleHandsOverToIt) {
    const std::string blePen = AddPen("Vellix QX1");
    StartService();
    ASSERT_TRUE(Eventually([&] { return ble_.IsDiscovering(); }));

    simulator_->AttachPen(Dongle::External, pen_simulator::PenProfile{});
    simulator_->Present(Dongle::External);
    ASSERT_TRUE(pushes_.Await("/connectState", R"({"from":1,"state":"connect"})"));
    EXPECT_TRUE(Eventually([&] { return !ble_.IsDiscovering(); }));
    EXPECT_FALSE(ble_.Advertise(blePen));  // nobody scans

    simulator_->Remove(Dongle::External);
    ASSERT_TRUE(pushes_.Await("/connectState", R"({"from":1,"state":"disconnect"})"));
    BringIn(blePen);
    ASSERT_TRUE(pushes_.Await("/connectState", kQx1Connected));
    EXPECT_EQ(rig_.Stop(), 0);
}

TEST_F(ServiceBleTest, PensWithOddNamesOrAMissingCharacteristicAreNotTakenUp) {
    const std::string lacking =
        AddPen("Vellix QX1", {"00005f01-0000-1000-8000-00805f9b34fb"});  // no general control
    const std::vector<std::string> odd{AddPen(""), AddPen("My Vellix QX1"), AddPen("vellix qx1"),
                                       AddPen("Vellix QX")};
    const std::string good = AddPen("Vellix QX2");
    StartService();
    ASSERT_TRUE(Eventually([&] { return ble_.IsDiscovering(); }));
    for (const auto& pen : odd) {
        EXPECT_TRUE(ble_.Advertise(pen));
    }
    // Its subscription fails: the service lets the link go again and tells nobody.
    ASSERT_TRUE(ble_.Advertise(lacking));
    ASSERT_TRUE(Eventually([&] { return ble_.IsPaired(lacking) && !ble_.IsConnected(lacking); }));

    BringIn(good);
    ASSERT_TRUE(pushes_.Await("/connectState", R"({"from":2,"state":"connect"})"));
    EXPECT_EQ(pushes_.Seen("/connectState"),
              (std::vector<std::string>{kNoPen, R"({"from":2,"state":"connect"})"}));
    for (const auto& pen : odd) {
        EXPECT_FALSE(ble_.IsPaired(pen));
    }
}

// How the Bluetooth LE side goes away under a connected pen, and how it comes back.
struct LossCase {
    const char* name;
    void (*lose)(BluezMockRig& ble);
    void (*restore)(BluezMockRig& ble);
};

void PrintTo(const LossCase& loss, std::ostream* out) {
    *out << loss.name;
}

class ServiceBleLossTest : public ServiceBleTest, public ::testing::WithParamInterface<LossCase> {
protected:
    // The pen's connection state as a client that connects now is told it (the service tells
    // every client again when one connects).
    std::function<bool()> ConnectStateIs(const std::string& state) {
        return [this, state] {
            WebsocketClient probe;
            PushReader reader(probe);
            return probe.Connect(rig_.Port(), "/VellixService") &&
                   reader.Next("/connectState") == state;
        };
    }
};

TEST_P(ServiceBleLossTest, LosingBluetoothLeMidSessionDisconnectsThePenAndItsReturnIsTakenUp) {
    const std::string pen = AddPen("Vellix QX1");
    StartService();
    BringIn(pen);
    ASSERT_TRUE(pushes_.Await("/connectState", kQx1Connected));

    // The service hears from BlueZ itself that Bluetooth went away, and that it is back.
    GetParam().lose(ble_);
    ASSERT_TRUE(pushes_.Await("/connectState", kQx1Disconnected));
    EXPECT_TRUE(Eventually(ConnectStateIs(kQx1Disconnected)));

    GetParam().restore(ble_);
    ASSERT_TRUE(Eventually([&] { return ble_.IsDiscovering(); }));
    const std::string next = AddPen("Vellix QX1");
    BringIn(next);
    ASSERT_TRUE(pushes_.Await("/connectState", kQx1Connected));
    EXPECT_EQ(rig_.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ServiceBleLossTest,
    ::testing::Values(LossCase{"AdapterRemoved", [](BluezMockRig& ble) { ble.RemoveAdapter(); },
                               [](BluezMockRig& ble) { ble.AddAdapter(); }},
                      LossCase{"AdapterOff", [](BluezMockRig& ble) { ble.SetPowered(false); },
                               [](BluezMockRig& ble) { ble.SetPowered(true); }}),
    [](const ::testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace testing
}  // namespace vellix
