// The connector against a private broker and the fake speech service.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "voice_rig.h"

namespace libs::voice::testing {
namespace {

using Vorn::Testing::Eventually;

// The service is declared after the broker because its initialiser asks the broker for its port;
// destruction runs the other way round, so the service goes while the broker is still there.
class ConnectorTest : public ::testing::Test {
protected:
    Vorn::Testing::MosquittoBroker broker;
    Vorn::Testing::FakeSpeechService service{broker.Port()};
};

TEST_F(ConnectorTest, SendsEachMessageWithAFreshContextIdAndHandsAnswersToTheListener) {
    // The responder is set before the link comes up, so the first message already gets its answer.
    service.SetResponder([](const Vorn::Testing::SpeechMessage& message) {
        return std::optional<std::string>("re:" + message.text);
    });
    LinkedConnector linked(broker);
    ASSERT_TRUE(linked.AwaitConnected());
    ASSERT_TRUE(linked.connector->SendData("one"));
    ASSERT_TRUE(linked.connector->SendData("two"));
    ASSERT_TRUE(service.WaitForMessages(2));
    const auto messages = service.Messages();
    EXPECT_EQ(messages[0].topic, "orv/speech/server/data");
    // The context id is 32 upper-case hex digits, while the response topic ends in 32 lower-case
    // ones; regex_match has to cover the whole text, so a longer id fails too.
    const std::regex upperHex("[0-9A-F]{32}");
    EXPECT_TRUE(std::regex_match(messages[0].correlation, upperHex)) << messages[0].correlation;
    EXPECT_TRUE(std::regex_match(messages[1].correlation, upperHex));
    EXPECT_NE(messages[0].correlation, messages[1].correlation);
    EXPECT_TRUE(
        std::regex_match(messages[0].responseTopic, std::regex("orv/speech/client/[0-9a-f]{32}")));
    // Waiting for the second answer is enough for the unwaited check of the first below, as the
    // answers are expected in sending order.
    ASSERT_TRUE(Eventually([&] { return linked.events->log.Has("data re:two"); }));
    EXPECT_TRUE(linked.events->log.Has("data re:one"));
}

TEST_F(ConnectorTest, ReportsLinkDownAndUpAsTheBrokerComesAndGoes) {
    LinkedConnector linked(broker);
    ASSERT_TRUE(linked.AwaitConnected());
    broker.Stop();
    ASSERT_TRUE(Eventually([&] { return linked.events->log.Has("disconnected"); }));
    EXPECT_FALSE(linked.connector->SendData("lost"));
    broker.Start();
    // The wait is on the number of events: the log already holds the first "connected", so a wait
    // for that text would end before the link is back.
    ASSERT_TRUE(Eventually([&] { return linked.events->log.Events().size() == 3; }));
    EXPECT_EQ(linked.events->log.Events(),
              (std::vector<std::string>{"connected", "disconnected", "connected"}));
}

TEST_F(ConnectorTest, AnOlderConnectorGoingLeavesTheNewerOnesLinkAndEvents) {
    auto older = std::make_unique<LinkedConnector>(broker);
    ASSERT_TRUE(older->AwaitConnected());
    // Init is not called on the newer connector, yet its SendData has to succeed: the link is
    // shared between connectors and outlives the older one.
    auto newer = std::make_shared<Connector>();
    auto newerEvents = std::make_shared<ConnectorRecorder>();
    newer->SetListener(newerEvents);
    older.reset();  // not the registered one any more: neither the link nor the newer is touched
    ASSERT_TRUE(newer->SendData("still linked"));
    ASSERT_TRUE(service.WaitForMessages(1));
    service.Publish(service.Messages()[0].responseTopic, "for the newer");
    ASSERT_TRUE(Eventually([&] { return newerEvents->log.Has("data for the newer"); }));
}

// A listener that lets the last reference to its connector go while it handles a message, so
// that the connector is destroyed on the queue's own thread.
class ReleasingListener : public ConnectorRecorder {
public:
    // The reference is moved out under the mutex but let go after it is unlocked, so the
    // connector's destructor does not run with the lock held. The message is logged last: "data
    // bye" in the log therefore shows that the destructor has returned.
    void OnData(const char* data, std::size_t length) override {
        std::shared_ptr<Connector> last;
        {
            std::lock_guard<std::mutex> lock(mutex);
            last = std::move(connector);
        }
        last.reset();
        ConnectorRecorder::OnData(data, length);
    }
    std::mutex mutex;
    std::shared_ptr<Connector> connector;
};

TEST_F(ConnectorTest, ReleasedOnTheQueueThreadItEndsTheLinkWithoutWaitingForItself) {
    auto listener = std::make_shared<ReleasingListener>();
    // The topic is kept outside the block because the connector is out of the test's hands when
    // the last message is published to it.
    std::string inbound;
    {
        auto connector = std::make_shared<Connector>();
        connector->SetListener(listener);
        ASSERT_TRUE(connector->Init(broker.Host(), "app"));
        ASSERT_TRUE(Eventually([&] { return listener->log.Has("connected"); }));
        ASSERT_TRUE(connector->SendData("x"));
        ASSERT_TRUE(service.WaitForMessages(1));
        inbound = service.Messages()[0].responseTopic;
        std::lock_guard<std::mutex> lock(listener->mutex);
        listener->connector = std::move(connector);
    }
    ASSERT_TRUE(service.Publish(inbound, "bye"));
    ASSERT_TRUE(Eventually([&] { return listener->log.Has("data bye"); }));
    // The link ended with it: a new connector links again, and the old link's thread is joined.
    LinkedConnector next(broker);
    ASSERT_TRUE(next.AwaitConnected());
    ASSERT_TRUE(next.connector->SendData("again"));
    // The count runs over both links: "x" from the first connector and "again" from the second
    // make two.
    ASSERT_TRUE(service.WaitForMessages(2));
}

}  // namespace
}  // namespace libs::voice::testing
