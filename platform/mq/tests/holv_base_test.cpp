// The message-queue client against a private mosquitto broker and the fake speech service, and
// against a stand-in broker that keeps to no bound.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "mq_link.h"
#include "stand_in_brokers.h"
#include "vorn/application/log_hook.h"
#include "vorn/mq/holv_base.h"
#include "vorn/speech_service/fake_speech_service.h"
#include "vorn/speech_service/mosquitto_broker.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/process_figures.h"

namespace {

using Holv::Testing::CarelessBroker;
using Vorn::Testing::Eventually;
using Vorn::Testing::FakeSpeechService;
using Vorn::Testing::MosquittoBroker;

constexpr const char* kServerTopic = "orv/speech/server/data";
constexpr const char* kClientId = "0123456789abcdef0123456789abcdef";
// The topic the client reports when its link comes up and names as its response topic, so one
// constant serves both checks.
const std::string kInbound = std::string("orv/speech/client/") + kClientId;

// What the plain-function callbacks saw.
struct Seen {
    std::mutex mutex;
    std::vector<std::string> events;  // "up <client> <topic>", "down", "data <text> <id> <topic>"
    // Set before InitTo starts a link: OnUp reads it on the link's thread without taking the
    // mutex.
    bool terminateOnUp = false;

    void Add(const std::string& event) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
    }
    // Hands out a copy, so callers can walk the events while callbacks on the link's thread go on
    // adding to them.
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    // Counts events that begin with prefix, since rfind from position 0 can match nowhere else.
    // The trailing space in a prefix matters: "data " counts each delivered message, "data after "
    // just those whose text starts with the whole word "after".
    int Count(const std::string& prefix) {
        int count = 0;
        for (const auto& event : Events()) {
            count += event.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return count;
    }
};

// Global because the callbacks are plain functions and carry no object of the test with them;
// SetUp empties it between tests.
Seen seen;

// The texts of the log records made while collecting.
struct Records {
    std::mutex mutex;
    std::vector<std::string> texts;

    static void Collect(const char*, int, const char*, int, const char* text);
    // Finds part anywhere in a text, unlike Seen::Count, which matches the start.
    int Count(const std::string& part) {
        std::lock_guard<std::mutex> lock(mutex);
        int count = 0;
        for (const auto& text : texts) {
            count += text.find(part) != std::string::npos ? 1 : 0;
        }
        return count;
    }
};

Records records;

// Defined below records because it writes to that object. The text is copied under the mutex, so
// the pointer is not needed after the call and several threads may log at once.
void Records::Collect(const char*, int, const char*, int, const char* text) {
    std::lock_guard<std::mutex> lock(records.mutex);
    records.texts.emplace_back(text);
}

void OnUp(const std::string& clientId, const std::string& topic) {
    seen.Add("up " + clientId + " " + topic);
    if (seen.terminateOnUp) {
        Holv::Terminate();  // on the link's own thread
        // Added only once Terminate has returned, so a test that sees it knows the call did not
        // block on its own thread.
        seen.Add("terminated");
    }
}

void OnDown(int, const std::string&) {
    seen.Add("down");
}

void OnData(const std::string& text, const Holv::Context& context) {
    seen.Add("data " + text + " " + context.id + " " + context.topic);
}

Holv::Context ServerContext(const std::string& id) {
    Holv::Context context;
    context.id = id;
    context.topic = kServerTopic;
    return context;
}

// False both for a missing response and for any result code other than kResultOk, so tests can
// check a refusal with one call.
bool Send(const std::string& text, const std::string& id = "") {
    const auto response = Holv::SendData(text, ServerContext(id));
    return response && response->resultCode == Holv::kResultOk;
}

bool InitTo(const std::string& host) {
    return Holv::Init(host, "app-id", kClientId, "session", "", Holv::PLATFORM_TYPE_DESKTOP, "");
}

bool InitTo(const MosquittoBroker& broker) {
    return InitTo(broker.Host());
}

// The smallest size that breaks the bound: one byte more than the largest allowed. The cast comes
// before the addition, so the sum is made in std::size_t.
std::string OverTheBound() {
    return std::string(static_cast<std::size_t>(Holv::Internal::kLargestMessageBytes) + 1, 'x');
}

class HolvBaseTest : public testing::Test {
protected:
    void SetUp() override {
        {
            // The records are global and outlive a test, so leftovers of the previous one would
            // upset the exact counts below. The lock is let go before the callbacks are
            // registered.
            std::lock_guard<std::mutex> lock(seen.mutex);
            seen.events.clear();
            seen.terminateOnUp = false;
        }
        Holv::SetConnectCallBack(&OnUp);
        Holv::SetDisconnectCallback(&OnDown);
        Holv::SetDefaultDataCallback(&OnData);
        {
            std::lock_guard<std::mutex> lock(records.mutex);
            records.texts.clear();
        }
        Vorn::SetLogHook(&Records::Collect);
    }
    void TearDown() override {
        // Ends the link while the log hook is still set, so what it logs on its way out is still
        // collected. Tests that have already called Terminate come through here too.
        Holv::Terminate();
        Vorn::SetLogHook(nullptr);
    }

    // Ups add up over the whole test, so a second link is awaited with AwaitUps(2), not with
    // another AwaitUps(1), which would return at once.
    bool AwaitUps(int count) {
        return Eventually([&] { return seen.Count("up ") >= count; });
    }

    // After a message over the bound, "after" is the only message handed on, on a link that
    // stayed up.
    static void ExpectOnlyTheMessageAfterIt() {
        ASSERT_TRUE(Eventually([] { return seen.Count("data after ") == 1; }));
        // The broker sends the oversized message first, so had it been handed on, it would already
        // be counted by the time "after" is seen.
        EXPECT_EQ(seen.Count("data "), 1);
        EXPECT_EQ(seen.Count("down"), 0);
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the link is ended
    // before its broker goes.
    MosquittoBroker broker;
};

TEST_F(HolvBaseTest, SendsToTheServerTopicAndDeliversAnswersOnTheInboundTopic) {
    FakeSpeechService service(broker.Port());
    service.SetResponder([](const Vorn::Testing::SpeechMessage& message) {
        return std::optional<std::string>("answer to " + message.text);
    });
    ASSERT_TRUE(InitTo(broker));
    ASSERT_TRUE(AwaitUps(1));
    EXPECT_EQ(seen.Events().front(), std::string("up ") + kClientId + " " + kInbound);

    ASSERT_TRUE(Send("hello", "ID1"));
    ASSERT_TRUE(service.WaitForMessages(1));
    const auto message = service.Messages().at(0);
    EXPECT_EQ(message.topic, kServerTopic);
    EXPECT_EQ(message.text, "hello");
    EXPECT_EQ(message.responseTopic, kInbound);
    // The context's id travels out as the correlation and returns with the answer, which is how
    // the event checked below comes to carry ID1 again.
    EXPECT_EQ(message.correlation, "ID1");
    ASSERT_TRUE(Eventually([] { return seen.Count("data ") == 1; }));
    EXPECT_EQ(seen.Events().back(), "data answer to hello ID1 " + kInbound);
}

// An idle link sleeps until traffic, a message to send, its keep-alive (30 s) or a stop wakes it.
TEST_F(HolvBaseTest, AnIdleLinkSleepsYetSendsAndEndsAtOnce) {
    FakeSpeechService service(broker.Port());
    ASSERT_TRUE(InitTo(broker));
    ASSERT_TRUE(AwaitUps(1));
    // Lets the work that follows connecting settle, so that it is not counted as idle activity.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long before = Vorn::Testing::ContextSwitches(getpid(), "MQ link");
    ASSERT_GE(before, 0) << "no thread named MQ link";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // Leaves room for a stray wake-up but not for polling: a loop waking every 50 ms would switch
    // about 20 times in this second.
    EXPECT_LE(Vorn::Testing::ContextSwitches(getpid(), "MQ link") - before, 3);

    ASSERT_TRUE(Send("after the quiet"));
    ASSERT_TRUE(service.WaitForMessages(1));
    EXPECT_EQ(service.Messages().at(0).text, "after the quiet");
    Holv::Terminate();
    EXPECT_EQ(seen.Count("down"), 0);
}

TEST_F(HolvBaseTest, RefusesUnusableSettingsAndSendsNothingWithoutALink) {
    EXPECT_FALSE(Holv::Init("no-port", "app", kClientId, "", "", Holv::PLATFORM_TYPE_DESKTOP, ""));
    // The client id becomes the last level of the inbound topic, where a slash would make two
    // levels out of one.
    EXPECT_FALSE(Holv::Init(broker.Host(), "app", "a/b", "", "", Holv::PLATFORM_TYPE_DESKTOP, ""));
    const auto response = Holv::SendData("x", ServerContext("1"));
    // Without a link the caller still gets a response object, with the reason in its result code.
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->resultCode, Holv::kResultNotConnected);
}

TEST_F(HolvBaseTest, BrokerDownAtStartThenUpSendsNothingStale) {
    broker.Stop();
    // Init succeeds with no broker there: it reports that the settings are usable, and the link
    // comes up later, announced by OnUp.
    ASSERT_TRUE(InitTo(broker));
    EXPECT_FALSE(Send("stale"));
    // The broker has to return at the address already given to Init, since the test does not call
    // Init again.
    broker.Start();
    FakeSpeechService service(broker.Port());
    ASSERT_TRUE(AwaitUps(1));
    ASSERT_TRUE(Send("fresh"));
    ASSERT_TRUE(service.WaitForMessages(1));
    // Exactly one message shows that "stale" was dropped when it was refused, not queued for the
    // new link.
    ASSERT_EQ(service.Messages().size(), 1u);
    EXPECT_EQ(service.Messages()[0].text, "fresh");
    EXPECT_EQ(seen.Count("down"), 0);  // never up before: no link-down
}

TEST_F(HolvBaseTest, ReportsALostBrokerAndLinksAgainWhenItComesBack) {
    ASSERT_TRUE(InitTo(broker));
    ASSERT_TRUE(AwaitUps(1));
    broker.Stop();
    ASSERT_TRUE(Eventually([] { return seen.Count("down") == 1; }));
    EXPECT_FALSE(Send("while down"));
    broker.Start();
    FakeSpeechService service(broker.Port());
    ASSERT_TRUE(AwaitUps(2));
    ASSERT_TRUE(Send("after"));
    ASSERT_TRUE(service.WaitForMessages(1));
    EXPECT_EQ(service.Messages().at(0).text, "after");
    // The whole history is up, down, up, and the second up equals the first, so linking again
    // keeps the same client id and topic.
    EXPECT_EQ(seen.Events(),
              (std::vector<std::string>{seen.Events()[0], "down", seen.Events()[0]}));
}

TEST_F(HolvBaseTest, TerminateFromACallbackEndsTheLinkWithoutWaitingForItself) {
    seen.terminateOnUp = true;
    FakeSpeechService service(broker.Port());
    ASSERT_TRUE(InitTo(broker));
    ASSERT_TRUE(Eventually([] { return seen.Count("terminated") == 1; }));
    EXPECT_FALSE(Send("after terminate"));
    // A new link can be started, and it joins the one that ended itself.
    seen.terminateOnUp = false;
    ASSERT_TRUE(InitTo(broker));
    // The link that ended itself already left one up in the events, so the new link's is the
    // second.
    ASSERT_TRUE(AwaitUps(2));
    ASSERT_TRUE(Send("next"));
    ASSERT_TRUE(service.WaitForMessages(1));
    EXPECT_EQ(service.Messages().at(0).text, "next");
}

TEST_F(HolvBaseTest, TerminateEndsTheLinkWithoutALinkDown) {
    FakeSpeechService service(broker.Port());
    ASSERT_TRUE(InitTo(broker));
    ASSERT_TRUE(AwaitUps(1));
    Holv::Terminate();
    // An orderly end is no link-down, and the link's thread is gone with it.
    EXPECT_EQ(seen.Events().size(), 1u);
    // Sending after the end is refused in the same way as before any link.
    EXPECT_FALSE(Send("x"));
}

TEST_F(HolvBaseTest, SendDataIsSafeFromTwoThreads) {
    FakeSpeechService service(broker.Port());
    ASSERT_TRUE(InitTo(broker));
    ASSERT_TRUE(AwaitUps(1));
    constexpr int kEach = 200;
    auto sender = [](const std::string& prefix) {
        for (int i = 0; i < kEach; ++i) {
            // A failed assertion here leaves just the lambda, which ends this thread's sending;
            // the wait for all the messages then fails too.
            ASSERT_TRUE(Send(prefix + std::to_string(i)));
        }
    };
    std::thread a(sender, "a");
    std::thread b(sender, "b");
    a.join();
    b.join();
    ASSERT_TRUE(service.WaitForMessages(2 * kEach));
    std::set<std::string> texts;
    for (const auto& message : service.Messages()) {
        texts.insert(message.text);
    }
    // The texts run from a0 to a199 and b0 to b199, all different, and the set folds duplicates
    // together. A size of 400 therefore means that each one arrived unmixed.
    EXPECT_EQ(texts.size(), static_cast<std::size_t>(2 * kEach));
}

TEST_F(HolvBaseTest, AMessageOverTheBoundFromACarelessBrokerIsRefusedAndTheNextOneArrives) {
    // It is destroyed when the test body ends, before TearDown ends the link, so the check for no
    // link-down has to run inside the body.
    CarelessBroker careless({OverTheBound(), "after"});
    ASSERT_TRUE(InitTo(careless.Host()));
    ExpectOnlyTheMessageAfterIt();
    // One record, naming the exact size, shows that the large message did reach the client and was
    // refused there, not lost on the way.
    EXPECT_EQ(records.Count("refused a message of " +
                            std::to_string(Holv::Internal::kLargestMessageBytes + 1) + " bytes"),
              1);
}

}  // namespace
