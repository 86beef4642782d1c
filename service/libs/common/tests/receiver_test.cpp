/*
 * Follows received payloads from the observer through typed receivers to the message objects they
 * build, and checks the queries that go the other way. A typed receiver picks a message by
 * sub-command, lets it parse the rest and passes the result to its callback; anything rejected
 * never gets there. The observer holds registrations without owning the receivers, so most of its
 * tests are about lifetimes, order and threads. Messages are recognised by their type ids.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "libs/common/pen/pen_battery.h"
#include "libs/common/pen/pen_connection.h"
#include "libs/common/pen/pen_query.h"
#include "libs/common/receiver/observer.h"
#include "libs/common/receiver/typed_receivers.h"

using namespace libs::common;
using receiver::Receiver;

namespace {

// A payload as a transport hands it on: sub-command, length, 0x00, data (padded to 60 bytes).
std::vector<std::uint8_t> Payload(std::uint8_t sub, std::uint8_t n,
                                  std::vector<std::uint8_t> data) {
    // 60 is three leading bytes plus 57 data bytes, the same amount that the message parsers get
    // after the sub-command is taken off.
    std::vector<std::uint8_t> payload(std::max<std::size_t>(60, data.size() + 3), 0x00);
    payload[0] = sub;
    payload[1] = n;
    std::copy(data.begin(), data.end(), payload.begin() + 3);
    return payload;
}

// Collects the type ids of the objects that reach a receiver's callback.
template <class TypedReceiver>
std::shared_ptr<TypedReceiver> Recording(std::vector<std::uint32_t>& types) {
    auto receiver = std::make_shared<TypedReceiver>();
    // The callback keeps a reference to types, so the vector has to outlive the receiver.
    receiver->SetCallback(
        [&types](const std::shared_ptr<object::Object>& o) { types.push_back(o->GetType()); });
    return receiver;
}

template <class TypedReceiver>
std::vector<std::uint32_t> Deliver(const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint32_t> types;
    // The receiver lives until the end of this statement and Receive runs the callback before
    // returning, so types is complete when it is returned.
    Recording<TypedReceiver>(types)->Receive(payload.data(), payload.size());
    return types;
}

using Types = std::vector<std::uint32_t>;

// An observer whose dispatch the tests can call.
class TestObserver : public receiver::Observer {
public:
    using Observer::Dispatch;
};

// Records its name into a shared list when it receives anything.
class NamedReceiver : public Receiver {
public:
    // Holds the caller's list by reference, so receivers sharing one list record the order in
    // which they were called.
    NamedReceiver(std::string name, std::vector<std::string>& log) : name_(name), log_(log) {}
    void Receive(const std::uint8_t*, std::size_t) override { log_.push_back(name_); }
    Type GetType() const override { return Type::Pen; }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

}  // namespace

TEST(TypedReceivers, PenRepliesBuildTheirMessageOthersAreDropped) {
    // Sub-commands 1, 3 and 5 are the replies and give the types 2, 3 and 4 of connection, battery
    // and version.
    EXPECT_EQ(Types{2}, Deliver<receiver::ReceiverPen>(Payload(1, 0, {1})));
    EXPECT_EQ(Types{3}, Deliver<receiver::ReceiverPen>(Payload(3, 1, {80})));
    EXPECT_EQ(Types{4}, Deliver<receiver::ReceiverPen>(Payload(5, 3, {1, 4, 2})));
    // Echoed requests, unknown sub-commands and replies their parser rejects.
    for (std::uint8_t sub : {0, 2, 4, 6, 0xFF}) {
        EXPECT_EQ(Types{}, Deliver<receiver::ReceiverPen>(Payload(sub, 3, {1, 4, 2})));
    }
    // The sub-commands are right here, but the length bytes are too small for their messages, so
    // the parsers refuse them.
    EXPECT_EQ(Types{}, Deliver<receiver::ReceiverPen>(Payload(3, 0, {80})));
    EXPECT_EQ(Types{}, Deliver<receiver::ReceiverPen>(Payload(5, 2, {1, 4, 2})));
}

TEST(TypedReceivers, FunctionKeyAcceptsOnlyClickAndPress) {
    // The first data byte must be 2, and the second chooses between click with 0 and press with 2.
    EXPECT_EQ(Types{5}, Deliver<receiver::ReceiverButton>(Payload(0, 6, {2, 0})));
    EXPECT_EQ(Types{6}, Deliver<receiver::ReceiverButton>(Payload(0, 6, {2, 2})));
    EXPECT_EQ(Types{}, Deliver<receiver::ReceiverButton>(Payload(0, 6, {2, 1})));
    EXPECT_EQ(Types{}, Deliver<receiver::ReceiverButton>(Payload(0, 6, {3, 0})));
    // Four bytes hold one data byte, the 2, so the byte that tells click from press is missing,
    // whatever the length byte claims.
    EXPECT_EQ(Types{}, Deliver<receiver::ReceiverButton>(std::vector<std::uint8_t>{0, 6, 0, 2}));
}

TEST(TypedReceivers, DfuAndVoiceSelectBySubCommand) {
    EXPECT_EQ(Types{22}, Deliver<receiver::ReceiverDFU>(Payload(1, 3, {0x60, 1, 1})));
    EXPECT_EQ(Types{}, Deliver<receiver::ReceiverDFU>(Payload(0, 3, {0x60, 1, 1})));
    EXPECT_EQ(Types{11},
              Deliver<receiver::ReceiverVoice>(Payload(0, 57, {0x11, 0x22, 0x33, 0x44})));
    // 57 zero bytes would be long enough to parse as audio, so it is the sub-command that gets
    // this payload dropped.
    EXPECT_EQ(Types{}, Deliver<receiver::ReceiverVoice>(Payload(1, 57, {})));
}

TEST(TypedReceivers, EmptyPayloadsAndMissingCallbacksAreHarmless) {
    // Each entry is the address of one template instance, so a single loop can try all four
    // receivers.
    for (auto deliver : {&Deliver<receiver::ReceiverPen>, &Deliver<receiver::ReceiverButton>,
                         &Deliver<receiver::ReceiverDFU>, &Deliver<receiver::ReceiverVoice>}) {
        EXPECT_EQ(Types{}, deliver({}));
    }
    receiver::ReceiverPen silent;
    // A valid battery reply, so the receiver gets as far as having an object to deliver and finds
    // no callback set.
    auto payload = Payload(3, 1, {50});
    silent.Receive(payload.data(), payload.size());
    // The size claims ten bytes behind a null pointer, so the pointer itself has to be checked
    // before reading.
    silent.Receive(nullptr, 10);
}

TEST(ReceiverObserver, DispatchFollowsRegistrationOrderAndSkipsTheDestroyed) {
    std::vector<std::string> log;
    TestObserver observer;
    auto pen = std::make_shared<NamedReceiver>("Pen", log);
    auto voice = std::make_shared<NamedReceiver>("Voice", log);
    auto manager = std::make_shared<NamedReceiver>("QX1ButtonManager", log);
    auto firmware = std::make_shared<NamedReceiver>("FirmwareUpgrade", log);
    auto state = std::make_shared<NamedReceiver>("DeviceState", log);
    auto button = std::make_shared<NamedReceiver>("Button", log);
    observer.AddReceiver(Receiver::Type::Pen, pen);
    observer.AddReceiver(Receiver::Type::Pen, voice);
    // This receiver reports Type::Pen like the others but is registered under Button. Its absence
    // from the log shows that dispatch goes by the type given to AddReceiver.
    observer.AddReceiver(Receiver::Type::Button, button);
    observer.AddReceiver(Receiver::Type::Pen, manager);
    observer.AddReceiver(Receiver::Type::Pen, firmware);
    observer.AddReceiver(Receiver::Type::Pen, state);

    const std::uint8_t payload[] = {3, 1, 0, 50};
    observer.Dispatch(Receiver::Type::Pen, payload, sizeof payload);
    EXPECT_EQ((std::vector<std::string>{"Pen", "Voice", "QX1ButtonManager", "FirmwareUpgrade",
                                        "DeviceState"}),
              log);

    log.clear();
    // The observer must not keep this receiver alive: dropping the test's pointer destroys it, and
    // the next dispatch has to skip its entry while keeping the order of the rest.
    voice.reset();
    observer.Dispatch(Receiver::Type::Pen, payload, sizeof payload);
    EXPECT_EQ(
        (std::vector<std::string>{"Pen", "QX1ButtonManager", "FirmwareUpgrade", "DeviceState"}),
        log);
    log.clear();
    // Nothing was registered under None, so it must not act as a wildcard that reaches everyone.
    observer.Dispatch(Receiver::Type::None, payload, sizeof payload);
    EXPECT_TRUE(log.empty());
}

TEST(ReceiverObserver, ShortLivedRegistrationsDoNotPileUp) {
    std::vector<std::string> log;
    receiver::Observer observer;
    auto lasting = std::make_shared<NamedReceiver>("lasting", log);
    observer.AddReceiver(Receiver::Type::Pen, lasting);
    // Each reconnection registers a new receiver for the new device state; the old one is gone.
    for (int reconnection = 0; reconnection < 100; ++reconnection) {
        // Destroyed at the end of each round, leaving an expired entry behind in the observer.
        auto perState = std::make_shared<NamedReceiver>("state", log);
        observer.AddReceiver(Receiver::Type::Pen, perState);
    }
    // The two entries are the lasting receiver and the expired one from the final round; those of
    // earlier rounds were removed along the way. ReceiversOf counts the living, which leaves one.
    EXPECT_EQ(2u, observer.EntryCount());
    EXPECT_EQ(1u, observer.ReceiversOf(Receiver::Type::Pen).size());
}

TEST(ReceiverObserver, RegistrationAndDispatchFromSeveralThreads) {
    TestObserver observer;
    std::atomic<int> received{0};
    struct Counting : Receiver {
        explicit Counting(std::atomic<int>& n) : n_(n) {}
        void Receive(const std::uint8_t*, std::size_t) override { ++n_; }
        Type GetType() const override { return Type::Dfu; }
        std::atomic<int>& n_;
    };
    // Stays alive throughout, so each of the 2000 dispatches below has to reach it, however the
    // threads interleave.
    auto kept = std::make_shared<Counting>(received);
    observer.AddReceiver(Receiver::Type::Dfu, kept);
    std::thread registering([&] {
        for (int i = 0; i < 2000; ++i) {
            // Nothing else owns this receiver, so it expires almost at once, often while the other
            // thread is dispatching.
            observer.AddReceiver(Receiver::Type::Dfu, std::make_shared<Counting>(received));
        }
    });
    const std::uint8_t payload[] = {1};
    for (int i = 0; i < 2000; ++i) {
        observer.Dispatch(Receiver::Type::Dfu, payload, sizeof payload);
    }
    // The thread uses observer and received by reference, so it has to end before they are read
    // here or destroyed.
    registering.join();
    // A lower bound, since a short-lived receiver may be caught by a dispatch while it still
    // exists and add to the count.
    EXPECT_GE(received.load(), 2000);
    EXPECT_LE(observer.EntryCount(), 2u);
}

TEST(PenQueries, SendANewRequestThroughALiveSender) {
    // Notes the type of each object before answering, so a refused send is recorded too.
    struct RecordingSender : sender::Sender {
        bool Send(const std::shared_ptr<object::Object>& o) override {
            sent.push_back(o->GetType());
            return accept;
        }
        Types sent;
        bool accept = true;
    };
    auto sender = std::make_shared<RecordingSender>();
    pen::PenQueryConnection connection(sender);
    pen::PenQueryBattery battery(sender);
    pen::PenQueryHeartbeat heartbeat(sender);
    pen::PenQueryVersion version(sender);
    EXPECT_TRUE(connection.Query());
    EXPECT_TRUE(battery.Query());
    EXPECT_TRUE(heartbeat.Query());
    EXPECT_TRUE(version.Query());
    // The ids follow the order of the queries above: connection 2, battery 3, heartbeat 1, version
    // 4.
    EXPECT_EQ((Types{2, 3, 1, 4}), sender->sent);
    // Query must pass on the sender's refusal instead of reporting success for having tried.
    sender->accept = false;
    EXPECT_FALSE(battery.Query());
    // Releases the test's pointer, the only owner if the queries hold none. The false result below
    // confirms that they do not keep the sender alive and that they check for it before sending.
    sender.reset();
    EXPECT_FALSE(version.Query());
}
