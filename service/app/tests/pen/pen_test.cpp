/*
 * Feeds pen replies through the fake transports and checks which queries the pen subsystem sends
 * back, over which link, and which battery values reach the clients. The switcher carries the
 * replies to the pen's receiver and the queries to the link in use. The log is cleared after the
 * start, so the tests see just the reaction to their own replies.
 */
#include "pen/pen.h"
#include "receiver/switcher_fixture.h"

namespace app {
namespace testing {
namespace {

// Type ids of the requests: connection 2, battery 3, version 4, click 5, press 6.
class PenFixture : public SwitcherFixture {
protected:
    // The dongle is plugged and the receiver registered before the start, so the pen misses no
    // reply once a listener runs.
    void SetUp() override {
        dongle->plugged = 0;
        pen = std::make_shared<pen::Pen>(switcher);
        switcher->AddReceiver(libs::common::receiver::Receiver::Type::Pen,
                              pen->GetReceiver().lock());
        manager_pen_ = {switcher, pen};
        StartAll(manager_pen_);
        log.Clear();
    }
    // Cuts the transport and the six characters of " send " off, so "dongle send 4" gives "4". The
    // order of sending is kept.
    std::vector<std::string> Sent(const std::string& transport) {
        std::vector<std::string> sent;
        for (const auto& event : log.Events()) {
            if (event.rfind(transport + " send ", 0) == 0) {
                sent.push_back(event.substr(transport.size() + 6));
            }
        }
        return sent;
    }

    std::shared_ptr<pen::Pen> pen;
    std::vector<std::shared_ptr<Vorn::Subsystem>> manager_pen_;
};

TEST_F(PenFixture, AsksAQX1OnTheDongleForVersionFunctionKeysAndBattery) {
    Reply(*dongle, true, 1);
    EXPECT_EQ(Sent("dongle"), (std::vector<std::string>{"4", "5", "6", "3"}));
    // State 2 is connected; a disconnected reply leaves 1.
    EXPECT_EQ(pen->GetState(), 2);
    EXPECT_EQ(pen->GetFrom(), 1);

    log.Clear();
    // Bit 0 of the second argument selects the model: 1 above is a QX1, 0 here a QX2.
    Reply(*dongle, true, 0);
    EXPECT_EQ(Sent("dongle"), (std::vector<std::string>{"4", "3"})) << "no function keys for a QX2";
}

TEST_F(PenFixture, SendsOverBleWhenThePenIsThere) {
    ble->available = true;
    // 2 has bit 1 set for BLE and bit 0 clear, so again no function keys are asked for.
    Reply(*ble, true, 2);
    EXPECT_EQ(Sent("ble"), (std::vector<std::string>{"4", "3"}));
    EXPECT_TRUE(Sent("dongle").empty());
}

TEST_F(PenFixture, ADisconnectedReplySendsNothing) {
    Reply(*dongle, false, 1);
    EXPECT_TRUE(Sent("dongle").empty());
    EXPECT_EQ(pen->GetState(), 1);
}

TEST_F(PenFixture, PushesTheBatteryWithinZeroToHundred) {
    local->Open();
    // A client that connects before the first battery report is told 0.
    EXPECT_EQ(local->PushesOf("/battery"), (std::vector<std::string>{R"({"percentage":0})"}));
    local->ClearPushes();

    // 0xC8 is 200 and is capped at 100.
    const std::pair<std::uint8_t, const char*> reports[] = {{0x55, R"({"percentage":85})"},
                                                            {100, R"({"percentage":100})"},
                                                            {0xC8, R"({"percentage":100})"},
                                                            {0, R"({"percentage":0})"}};
    for (const auto& report : reports) {
        dongle->Deliver(BatteryPayload(report.first));
        EXPECT_EQ(local->PushesOf("/battery").back(), report.second) << int(report.first);
    }
    // Two reports in a row give 100 and both are pushed: equal values are not merged.
    EXPECT_EQ(local->PushesOf("/battery").size(), 4u);
}

}  // namespace
}  // namespace testing
}  // namespace app
