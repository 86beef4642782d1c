#include "libs/ble/receiver_ble.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "libs/common/pen/pen_battery.h"
#include "libs/common/pen/pen_heartbeat.h"
#include "vorn/ble_rig/bluez_mock_rig.h"
#include "vorn/test_support/eventually.h"
#include "vorn/thread/thread_name.h"

namespace libs {
namespace bluetooth {
namespace {

using common::receiver::Receiver;
using Vorn::BleRig::BluezMockRig;
using Vorn::Testing::Eventually;

const std::string kPenAddress = "F0:11:22:33:44:55";

// Records the first byte of every payload and the thread it arrived on; can hold the worker
// inside Receive until released.
class RecordingReceiver : public Receiver {
public:
    explicit RecordingReceiver(Type type) : type_(type) {}

    void Receive(const std::uint8_t* payload, std::size_t length) override {
        std::unique_lock<std::mutex> lock(lock_);
        firstBytes_.push_back(length ? payload[0] : -1);
        threadNames_.push_back(Vorn::CurrentThreadName());
        changed_.notify_all();
        changed_.wait(lock, [this] { return !holding_; });
    }
    Type GetType() const override { return type_; }

    std::vector<int> FirstBytes() {
        std::lock_guard<std::mutex> lock(lock_);
        return firstBytes_;
    }
    std::vector<std::string> ThreadNames() {
        std::lock_guard<std::mutex> lock(lock_);
        return threadNames_;
    }
    void Hold() {
        std::lock_guard<std::mutex> lock(lock_);
        holding_ = true;
    }
    void Release() {
        std::lock_guard<std::mutex> lock(lock_);
        holding_ = false;
        changed_.notify_all();
    }

private:
    Type type_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool holding_ = false;
    std::vector<int> firstBytes_;
    std::vector<std::string> threadNames_;
};

class ReceiverBleTest : public ::testing::Test {
protected:
    ReceiverBleTest() {
        rig_.AddAdapter();
        service_ = BleDeviceService::New();
        receiver_ = std::make_shared<ReceiverBle>(service_);
        receiver_->AddReceiver(Receiver::Type::Dfu, dfu_);
        receiver_->AddReceiver(Receiver::Type::Voice, voice_);
    }
    ~ReceiverBleTest() override { receiver_.reset(); }

    void Deliver(std::uint8_t firstByte, Receiver::Type type = Receiver::Type::Dfu) {
        const std::uint8_t payload[] = {firstByte, 1, 0, 7};
        receiver_->Receiving(payload, sizeof payload, type);
    }

    BluezMockRig rig_;
    std::shared_ptr<BleDeviceService> service_;
    std::shared_ptr<ReceiverBle> receiver_;
    std::shared_ptr<RecordingReceiver> dfu_ =
        std::make_shared<RecordingReceiver>(Receiver::Type::Dfu);
    std::shared_ptr<RecordingReceiver> voice_ =
        std::make_shared<RecordingReceiver>(Receiver::Type::Voice);
};

TEST_F(ReceiverBleTest, PayloadsReachOnlyTheirKindOnTheWorkerThread) {
    ASSERT_TRUE(receiver_->StartListen());
    EXPECT_TRUE(receiver_->StartListen());  // listening already
    Deliver(1, Receiver::Type::Dfu);
    Deliver(2, Receiver::Type::Voice);
    Deliver(3, Receiver::Type::Dfu);
    ASSERT_TRUE(Eventually([&] { return dfu_->FirstBytes().size() == 2; }));
    ASSERT_TRUE(Eventually([&] { return voice_->FirstBytes().size() == 1; }));
    EXPECT_EQ(dfu_->FirstBytes(), (std::vector<int>{1, 3}));
    EXPECT_EQ(voice_->FirstBytes(), (std::vector<int>{2}));
    for (const auto& name : dfu_->ThreadNames()) {
        EXPECT_EQ(name, "BLE Response message");
    }
}

// Payloads that arrive while nobody listens are dropped, not handed on stale at the next start.
TEST_F(ReceiverBleTest, PayloadsWhileStoppedAreNeverDispatched) {
    Deliver(1);  // before the first start
    ASSERT_TRUE(receiver_->StartListen());
    Deliver(2);
    ASSERT_TRUE(Eventually([&] { return !dfu_->FirstBytes().empty(); }));
    receiver_->StopListen();
    receiver_->StopListen();  // stopped already
    EXPECT_TRUE(receiver_->IsStopped());
    Deliver(3);  // late, after the stop
    ASSERT_TRUE(receiver_->StartListen());
    Deliver(4);
    ASSERT_TRUE(Eventually([&] { return dfu_->FirstBytes().size() == 2; }));
    EXPECT_EQ(dfu_->FirstBytes(), (std::vector<int>{2, 4}));
}

// While a receiver holds the worker, fifteen payloads wait and the sixteenth is lost. Once
// released, the worker hands on the whole backlog without waiting for its idle time-out, which
// is made far longer than the test here.
TEST_F(ReceiverBleTest, BacklogOfFifteenDrainsOnOneWakeUp) {
    receiver_->SetIdleWait(std::chrono::hours(1));
    ASSERT_TRUE(receiver_->StartListen());
    dfu_->Hold();
    Deliver(0);
    ASSERT_TRUE(Eventually([&] { return dfu_->FirstBytes().size() == 1; }));
    for (std::uint8_t i = 1; i <= ResponseChannel::kCapacity + 1; ++i) {
        Deliver(i);
    }
    dfu_->Release();
    ASSERT_TRUE(Eventually([&] { return dfu_->FirstBytes().size() == 16; }));
    std::vector<int> expected;
    for (int i = 0; i <= static_cast<int>(ResponseChannel::kCapacity); ++i) {
        expected.push_back(i);
    }
    EXPECT_EQ(dfu_->FirstBytes(), expected);
    receiver_->StopListen();  // the long idle wait does not delay the stop
    EXPECT_EQ(dfu_->FirstBytes().size(), 16u);
}

TEST(ReceiverBleWithoutAdapter, CannotStartListening) {
    BluezMockRig rig;
    auto receiver = std::make_shared<ReceiverBle>(BleDeviceService::New());
    EXPECT_FALSE(receiver->StartListen());
    EXPECT_TRUE(receiver->IsStopped());
    SenderBLE sender(receiver->GetDeviceService().lock());
    EXPECT_FALSE(sender.Send(common::pen::PenBattery::Create()));
}

// A battery request becomes a read of the pen's battery level, whose value comes back as a
// payload; a heartbeat has no characteristic on this link.
TEST_F(ReceiverBleTest, SenderReadsTheBatteryAndRefusesAHeartbeat) {
    const std::string pen = rig_.AddPen(kPenAddress, "Vellix QX1");
    Vorn::Ble::CreateBluezCentral()->GetDevice(kPenAddress)->Connect();
    // Starting finds the pen only once the service's own central has heard of the connection.
    ASSERT_TRUE(Eventually([&] { return service_->HasConnectedDevice(); }));
    auto battery = std::make_shared<RecordingReceiver>(Receiver::Type::Pen);
    receiver_->AddReceiver(Receiver::Type::Pen, battery);
    ASSERT_TRUE(receiver_->StartListen());
    ASSERT_TRUE(Eventually([&] { return !battery->FirstBytes().empty(); }));  // connection reply
    rig_.SetValue(BluezMockRig::BatteryPath(pen), "4b");                      // notified
    ASSERT_TRUE(Eventually([&] { return battery->FirstBytes().back() == 3; }));
    const auto before = battery->FirstBytes().size();

    SenderBLE sender(service_);
    EXPECT_FALSE(sender.Send(common::pen::PenHeartbeat::Create()));
    EXPECT_FALSE(sender.Send(nullptr));
    ASSERT_TRUE(sender.Send(common::pen::PenBattery::Create()));
    ASSERT_TRUE(Eventually([&] { return battery->FirstBytes().size() > before; }));
    EXPECT_EQ(battery->FirstBytes().back(), 3);  // battery reply
}

}  // namespace
}  // namespace bluetooth
}  // namespace libs
