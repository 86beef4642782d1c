/*
 * Checks the translation between a pen's Bluetooth characteristics and the payloads and command
 * objects of the program. In one direction, values set on the mocked pen must come out of the data
 * callback in the right layout and with the right receiver type; in the other, written objects
 * must reach the right characteristic as the expected bytes. The fixture connects the pen and
 * collects payloads under a lock, and each test then decides whether and when to subscribe. The
 * locking test uses a fake device instead, because it has to hold a write halfway.
 */
#include "libs/ble/character_wrapper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

#include "fake_central.h"
#include "libs/common/pen/pen_battery.h"
#include "libs/common/pen/pen_connection.h"
#include "libs/common/pen/pen_heartbeat.h"
#include "libs/common/pen/pen_qx1_func.h"
#include "libs/dfu/dfu_control.h"
#include "libs/dfu/dfu_packet.h"
#include "vorn/ble/uuid.h"
#include "vorn/ble_rig/bluez_mock_rig.h"
#include "vorn/test_support/eventually.h"

namespace libs {
namespace bluetooth {
namespace {

using Vorn::BleRig::BluezMockRig;

const std::string kPenAddress = "F0:11:22:33:44:55";
const std::string kGeneralService = "efcdab89-6745-2301-efcd-ab8967452301";

struct Payload {
    std::vector<std::uint8_t> bytes;
    ReceiverType type;
};

// Pads the expected bytes with zeros to the 65 bytes of a framed payload, so a test spells out
// only the leading bytes that matter.
std::vector<std::uint8_t> Framed(std::vector<std::uint8_t> head) {
    head.resize(65, 0);
    return head;
}

std::string Hex(const std::uint8_t* data, std::size_t size) {
    std::string text;
    // Two hex digits and the terminating zero that snprintf writes.
    char byte[3];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(byte, sizeof byte, "%02x", data[i]);
        text += byte;
    }
    return text;
}

// A connected pen on the mocked BlueZ, its characteristics wrapped, and the payloads they deliver.
class CharacterWrapperTest : public ::testing::Test {
protected:
    // The UUIDs in omitted are left out of the mocked pen, which lets a test connect to one that
    // lacks a service or a characteristic. Subscribing is left to the test.
    void Connect(const std::vector<std::string>& omitted = {}) {
        rig_.AddAdapter();
        path_ = rig_.AddPen(kPenAddress, "Vellix QX1", omitted);
        central_ = Vorn::Ble::CreateBluezCentral();
        device_ = central_->GetDevice(kPenAddress);
        ASSERT_NE(device_, nullptr);
        device_->Connect();
        wrapper_.SetDataCallback(
            [this](const std::uint8_t* data, std::size_t length, ReceiverType type) {
                std::lock_guard<std::mutex> guard(lock_);
                payloads_.push_back({{data, data + length}, type});
            });
    }

    // Waits (with a safety net only) until count payloads have arrived.
    std::vector<Payload> Payloads(std::size_t count) {
        auto delivered = [&] {
            std::lock_guard<std::mutex> guard(lock_);
            return payloads_;
        };
        // The result is ignored on purpose: after a timeout the caller gets a short list, and its
        // size assertion stops the test before it indexes into it.
        Vorn::Testing::Eventually([&] { return delivered().size() >= count; });
        return delivered();
    }

    // Declared first so that they outlive the central's thread, which delivers into them.
    std::mutex lock_;
    std::vector<Payload> payloads_;
    BluezMockRig rig_;
    std::string path_;
    std::shared_ptr<Vorn::Ble::Central> central_;
    std::shared_ptr<Vorn::Ble::Device> device_;
    // Declared last and so destroyed first, while the device, the central and the collected
    // payloads still exist.
    CharacterWrapper wrapper_;
};

TEST_F(CharacterWrapperTest, NotificationsBecomeReceiverPayloads) {
    Connect();
    ASSERT_TRUE(wrapper_.Subscribe(device_));
    rig_.SetValue(BluezMockRig::BatteryPath(path_), "50");
    rig_.SetValue(BluezMockRig::GeneralControlPath(path_), "aabbcc");  // too short: reaches nobody
    // The fourth byte, 0x24 here and 0x20 in the next value, selects the receiver type. It is
    // removed together with the three bytes before it.
    rig_.SetValue(BluezMockRig::GeneralControlPath(path_), "aabbcc2400060011");
    rig_.SetValue(BluezMockRig::GeneralControlPath(path_), "aabbcc20010100");
    rig_.SetValue(BluezMockRig::GeneralControlPath(path_), "aabbcc99010100");  // unknown command
    rig_.SetValue(BluezMockRig::DfuControlPath(path_), "600101");
    rig_.SetValue(BluezMockRig::AudioPath(path_),
                  std::string(63 * 2, 'a'));  // does not fit a frame
    rig_.SetValue(BluezMockRig::AudioPath(path_), std::string(62 * 2, 'b'));

    // Eight values were set and three of them must vanish. The last one set is valid, so a value
    // that wrongly got through would show up as a wrong entry among these five instead of arriving
    // unnoticed after the check.
    auto payloads = Payloads(5);
    ASSERT_EQ(payloads.size(), 5u);
    // The battery byte 0x50 follows a three-byte header, and zeros fill the rest of the frame.
    EXPECT_EQ(payloads[0].bytes, Framed({0x03, 0x01, 0x00, 0x50}));
    EXPECT_EQ(payloads[0].type, ReceiverType::Pen);
    // From aabbcc2400060011 the first four bytes are dropped and 00 06 00 11 remains. Payloads of
    // the general control characteristic are not padded to a frame.
    EXPECT_EQ(payloads[1].bytes, (std::vector<std::uint8_t>{0x00, 0x06, 0x00, 0x11}));
    EXPECT_EQ(payloads[1].type, ReceiverType::Button);
    EXPECT_EQ(payloads[2].bytes, (std::vector<std::uint8_t>{0x01, 0x01, 0x00}));
    EXPECT_EQ(payloads[2].type, ReceiverType::Pen);
    EXPECT_EQ(payloads[3].bytes, Framed({0x01, 0x03, 0x00, 0x60, 0x01, 0x01}));
    EXPECT_EQ(payloads[3].type, ReceiverType::Dfu);
    // Three zero header bytes and 62 bytes of audio make exactly 65. The 63 bytes sent before
    // would have needed 66, so they were dropped whole, not cut.
    std::vector<std::uint8_t> audio(65, 0xBB);
    audio[0] = audio[1] = audio[2] = 0;
    EXPECT_EQ(payloads[4].bytes, audio);
    EXPECT_EQ(payloads[4].type, ReceiverType::Voice);
}

TEST_F(CharacterWrapperTest, ConnectionPayloadCarriesTheModelOfTheName) {
    Connect();
    wrapper_.NotifyConnection("Vellix QX1", 1);  // not subscribed yet: nothing
    ASSERT_TRUE(wrapper_.Subscribe(device_));
    wrapper_.NotifyConnection("Vellix QX1", 1);
    wrapper_.NotifyConnection("Vellix QX1-3F2A", 0);
    wrapper_.NotifyConnection("Unknown", 1);
    auto payloads = Payloads(3);
    ASSERT_EQ(payloads.size(), 3u);
    // Byte 3 carries the state passed in and byte 10 the model character. The suffixed name still
    // yields '0' through its prefix, and the unknown name falls back to '9'.
    EXPECT_EQ(payloads[0].bytes, Framed({1, 0, 0, 1, 0, 0, 0, 0, 0, 0, '0', 1}));
    EXPECT_EQ(payloads[1].bytes, Framed({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, '0', 1}));
    EXPECT_EQ(payloads[2].bytes, Framed({1, 0, 0, 1, 0, 0, 0, 0, 0, 0, '9', 1}));
}

TEST_F(CharacterWrapperTest, WritesGoToTheirCharacteristicAndReportTheOutcome) {
    Connect();
    ASSERT_TRUE(wrapper_.Subscribe(device_));
    auto click = common::pen::PenQX1FuncClick::Create();
    auto bytes = click->Bytes();
    EXPECT_TRUE(wrapper_.Write(click));
    // The rig records each write as hex digits followed by its kind: "request" for one that
    // expects a response, "command" for one that does not.
    EXPECT_EQ(rig_.Writes(BluezMockRig::GeneralControlPath(path_)),
              std::vector<std::string>{Hex(bytes.data, bytes.size) + " request"});

    // These two objects are refused even though the wrapper is subscribed and the pen is
    // connected.
    EXPECT_FALSE(wrapper_.Write(common::pen::PenHeartbeat::Create()));
    EXPECT_FALSE(wrapper_.Write(common::pen::PenConnection::Create()));

    rig_.SetValue(BluezMockRig::BatteryPath(path_), "4b");
    // Writing a battery object reads the characteristic, and the value comes back through the data
    // callback like a notification.
    EXPECT_TRUE(wrapper_.Write(common::pen::PenBattery::Create()));
    auto payloads = Payloads(2);  // the set value notifies, the read delivers once more
    ASSERT_EQ(payloads.size(), 2u);
    EXPECT_EQ(payloads[1].bytes, Framed({0x03, 0x01, 0x00, 0x4B}));

    rig_.RemoveAdapter();  // the pen vanishes with its adapter: writes now fail
    EXPECT_FALSE(wrapper_.Write(click));
}

TEST_F(CharacterWrapperTest, DfuRequestsAndPacketsGoToTheDfuCharacteristics) {
    Connect();
    ASSERT_TRUE(wrapper_.Subscribe(device_));
    // The request, zeros up to 56 bytes and the frame checksum (0x22 + 0x00 + 1 + 0x04).
    auto execute = common::dfu::DFUControl::Create(std::make_unique<common::dfu::DFUCtrlExecute>());
    EXPECT_TRUE(wrapper_.Write(execute));
    // One byte 04 and 55 zero bytes make the 56 bytes of the request; the checksum 0x22 + 0x00 +
    // 0x01 + 0x04 = 0x27 follows as the 57th.
    EXPECT_EQ(rig_.Writes(BluezMockRig::DfuControlPath(path_)),
              std::vector<std::string>{"04" + std::string(55 * 2, '0') + "27 request"});

    // A packet's data alone, written without response.
    auto packet = common::dfu::DFUPacket::Create();
    const std::uint8_t data[] = {0x01, 0x02, 0x03};
    packet->SetData(data, sizeof data);
    EXPECT_TRUE(wrapper_.Write(packet));
    EXPECT_EQ(rig_.Writes(BluezMockRig::DfuPacketPath(path_)),
              std::vector<std::string>{"010203 command"});
}

TEST_F(CharacterWrapperTest, MissingServiceIsToleratedMissingCharacteristicIsNot) {
    // The first UUID takes away a whole service, the second a single characteristic from a service
    // that stays. The next test leaves out the first alone and subscribes, so it is the second
    // that makes Subscribe fail here.
    Connect({Vorn::Ble::ShortUuid(0xFE59), Vorn::Ble::ShortUuid(0x2A19)});
    EXPECT_FALSE(wrapper_.Subscribe(device_));
    EXPECT_FALSE(wrapper_.Write(common::pen::PenBattery::Create()));
}

TEST_F(CharacterWrapperTest, PenWithoutDfuSubscribesAndClearedTableTakesNoWrites) {
    Connect({Vorn::Ble::ShortUuid(0xFE59)});
    EXPECT_TRUE(wrapper_.Subscribe(device_));
    // The pen is still connected, so the refused write below comes from the emptied table and not
    // from a lost link.
    wrapper_.Clear();
    EXPECT_FALSE(wrapper_.Write(common::pen::PenQX1FuncClick::Create()));
}

// The pen's values keep flowing while a request to it takes its time: a notification does not wait
// for the write that holds the characteristic table.
TEST(CharacterWrapperLocking, NotificationDoesNotWaitForAWriteInProgress) {
    auto pen = std::make_shared<fake::FakeDevice>(kPenAddress, "Vellix QX1");
    auto control = pen->Characteristic(kGeneralService, Vorn::Ble::ShortUuid(0x5F01));
    auto battery = pen->Characteristic(Vorn::Ble::ShortUuid(0x180F), Vorn::Ble::ShortUuid(0x2A19));
    CharacterWrapper wrapper;
    std::atomic<int> delivered{0};
    wrapper.SetDataCallback([&](const std::uint8_t*, std::size_t, ReceiverType) { ++delivered; });
    ASSERT_TRUE(wrapper.Subscribe(pen));

    // Has to be set before the writer starts, or the write could finish before the notification is
    // sent.
    control->HoldWrites();
    std::thread writer([&] { wrapper.Write(common::pen::PenQX1FuncClick::Create()); });
    // From here on the write is known to be in progress, so the notification really competes with
    // it.
    EXPECT_TRUE(control->WaitUntilWriting());
    std::thread notifier([&] { battery->Notify({0x50}); });
    // Must be checked before ReleaseWrites: once the write is let go, even a notification that had
    // waited for it would arrive and the test would prove nothing.
    EXPECT_TRUE(Vorn::Testing::Eventually([&] { return delivered == 1; }));
    control->ReleaseWrites();
    writer.join();
    notifier.join();
}

}  // namespace
}  // namespace bluetooth
}  // namespace libs
