/*
 * Tests WebSocket connections end to end, with real clients against a running server. Most tests
 * register a handler for one path, connect, wait until the server lists the connection and then
 * push texts through the listed connection objects. They cover the open callbacks, refused
 * handshakes, the order of texts sent from several threads, and the closing of clients that stop
 * reading or stay silent. Because the server works on threads of its own, changes to its list are
 * awaited with Eventually instead of being checked at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "server_fixture.h"
#include "vorn/testing/local_client.h"

namespace Vorn {
namespace Http {
namespace {

using Testing::WebsocketClient;

const std::string kPath = "/VellixService";
// Short, so that the keep-alive is seen at work, yet long enough for a client on a busy machine to
// answer a ping in time.
constexpr std::chrono::milliseconds kIdleTimeout{1500};

class WebsocketTest : public ServerTest {
protected:
    // Replaces the base SetUp, which would start a server with default settings. The small queue
    // limits let a test fill a queue quickly.
    void SetUp() override {
        ServerSettings settings;
        settings.websocketQueueTexts = 1024;
        settings.websocketQueueBytes = 256 * 1024;
        settings.websocketIdleTimeout = kIdleTimeout;
        StartServer(settings);
    }
    std::size_t OpenCount() { return Routes().GetWebsocketConnections(kPath).size(); }
    // Goes through the connections listed at the moment of the call; one that joins later does not
    // get the text.
    void PushToAll(const std::string& text) {
        for (const auto& connection : Routes().GetWebsocketConnections(kPath)) {
            connection->SendText(text);
        }
    }
};

TEST_F(WebsocketTest, EveryOpenCallbackRunsForEachNewConnection) {
    for (const std::string topic : {"/first", "/second"}) {
        Routes().AddWebsocketHandler(
            kPath,
            [topic](std::shared_ptr<WebsocketConnection> opened) { opened->SendText(topic); },
            nullptr, nullptr, nullptr, nullptr);
    }
    // A handler without any callback must neither disturb the two before it nor add a text of its
    // own.
    Routes().AddWebsocketHandler(kPath, nullptr, nullptr, nullptr, nullptr, nullptr);

    WebsocketClient first;
    ASSERT_TRUE(first.Connect(Port(), kPath));
    // The callbacks run in the order in which their handlers were added, so the order of the two
    // reads is part of the test.
    EXPECT_EQ(first.Read(), "/first");
    EXPECT_EQ(first.Read(), "/second");

    WebsocketClient second;
    ASSERT_TRUE(second.Connect(Port(), kPath));
    EXPECT_EQ(second.Read(), "/first");
    EXPECT_EQ(second.Read(), "/second");
    EXPECT_EQ(OpenCount(), 2u);

    PushToAll("/both");
    EXPECT_EQ(first.Read(), "/both");
    EXPECT_EQ(second.Read(), "/both");

    first.Close();
    EXPECT_TRUE(Eventually([&] { return OpenCount() == 1; }));
}

TEST_F(WebsocketTest, UnknownPathAndRefusedClientsGetNoConnection) {
    std::atomic<int> callbacks{0};
    auto count = [&](std::shared_ptr<WebsocketConnection>) { ++callbacks; };
    // The counter fills two of the callback places, so the 0 expected at the end shows that
    // neither was called for any of the three refused clients.
    Routes().AddWebsocketHandler(kPath, count, nullptr, count, nullptr, nullptr);
    WebsocketClient wrongPath;
    int status = 0;
    EXPECT_FALSE(wrongPath.Connect(Port(), "/other", {}, &status));
    EXPECT_EQ(status, 404);
    WebsocketClient webPage;
    EXPECT_FALSE(webPage.Connect(Port(), kPath, {{"Origin", "http://evil.example"}}, &status));
    EXPECT_EQ(status, 403);
    // An upgrade of a protocol version the server does not speak fails its handshake after the
    // connection was listed: it leaves the list again, unseen by the callbacks.
    const auto oldVersion = Testing::HttpCall(Port(), "GET", kPath, "",
                                              {{"Upgrade", "websocket"},
                                               {"Connection", "Upgrade"},
                                               {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
                                               {"Sec-WebSocket-Version", "12"}});
    EXPECT_NE(oldVersion.status, 101);
    EXPECT_NE(oldVersion.status, 0);
    EXPECT_TRUE(Eventually([&] { return OpenCount() == 0; }));
    EXPECT_EQ(callbacks, 0);
}

TEST_F(WebsocketTest, TextsFromManyThreadsKeepEachSendersOrder) {
    Routes().AddWebsocketHandler(kPath, nullptr, nullptr, nullptr, nullptr, nullptr);
    WebsocketClient client;
    ASSERT_TRUE(client.Connect(Port(), kPath));
    // Has to be an ASSERT: front() below needs a list that is not empty.
    ASSERT_TRUE(Eventually([&] { return OpenCount() == 1; }));
    auto connection = Routes().GetWebsocketConnections(kPath).front();

    constexpr int kSenders = 4;
    // 4 senders with 200 texts make 800, below the limit of 1024; the longest, such as "3:199",
    // has 5 bytes, so the total stays under 4000 bytes and far from 256 KiB.
    constexpr int kTexts = 200;  // within the queue limit even if nothing is written yet
    std::vector<std::thread> senders;
    for (int sender = 0; sender < kSenders; ++sender) {
        senders.emplace_back([&, sender] {
            for (int text = 0; text < kTexts; ++text) {
                connection->SendText(std::to_string(sender) + ":" + std::to_string(text));
                if (text % 10 == 0) {
                    std::this_thread::yield();
                }
            }
        });
    }
    std::vector<std::string> texts;
    // Reads while the senders are still at work. A missing text ends the loop instead of failing
    // an ASSERT here, because leaving the test with unjoined threads would end the whole program;
    // the number of texts is checked after the joins.
    for (int received = 0; received < kSenders * kTexts; ++received) {
        auto text = client.Read();
        if (!text) {
            break;
        }
        texts.push_back(*text);
    }
    for (auto& sender : senders) {
        sender.join();
    }
    ASSERT_EQ(texts.size(), static_cast<std::size_t>(kSenders * kTexts));
    // The next number expected from each sender, starting at 0 because the map creates missing
    // entries as zero. After "2:0" the entry for 2 is 1, so "2:1" passes and "2:5" fails, while
    // texts of other senders may come in between.
    std::map<int, int> next;
    for (const auto& text : texts) {
        const int sender = std::stoi(text.substr(0, text.find(':')));
        const int number = std::stoi(text.substr(text.find(':') + 1));
        EXPECT_EQ(number, next[sender]++) << text;
    }
}

TEST_F(WebsocketTest, TextsPushedFromRouteHandlersKeepEachRequestsOrder) {
    // A handler runs on a server thread, where a text may be written at once while texts of other
    // requests still wait in the connection's queue.
    Routes().AddWebsocketHandler(kPath, nullptr, nullptr, nullptr, nullptr, nullptr);
    constexpr int kTexts = 100;
    Routes().AddHttpHandler(
        "/push",
        [this](const HttpRequest& request, HttpResponse&) {
            for (int text = 0; text < kTexts; ++text) {
                // The request's body is its number, so each text names the request it belongs to:
                // request 3 sends "3:0" to "3:99".
                PushToAll(request.GetBody() + ":" + std::to_string(text));
            }
        },
        HttpMethod::Post);
    WebsocketClient client;
    ASSERT_TRUE(client.Connect(Port(), kPath));
    ASSERT_TRUE(Eventually([&] { return OpenCount() == 1; }));

    // 4 requests with 100 texts make 400, so the queue limit of 1024 cannot close the connection
    // even if the client reads slowly.
    constexpr int kRequests = 4;
    std::vector<std::thread> requests;
    for (int request = 0; request < kRequests; ++request) {
        requests.emplace_back(
            [&, request] { Testing::HttpCall(Port(), "POST", "/push", std::to_string(request)); });
    }
    std::map<int, int> next;
    for (int received = 0; received < kRequests * kTexts; ++received) {
        const auto text = client.Read();
        ASSERT_TRUE(text) << "after " << received << " texts";
        const int request = std::stoi(text->substr(0, text->find(':')));
        EXPECT_EQ(std::stoi(text->substr(text->find(':') + 1)), next[request]++) << *text;
    }
    for (auto& request : requests) {
        request.join();
    }
}

TEST_F(WebsocketTest, ClientThatReadsNothingIsClosedOnceItsQueueIsFull) {
    LogCapture log;
    Routes().AddWebsocketHandler(kPath, nullptr, nullptr, nullptr, nullptr, nullptr);
    WebsocketClient sleeper;  // never reads
    ASSERT_TRUE(sleeper.Connect(Port(), kPath));
    ASSERT_TRUE(Eventually([&] { return OpenCount() == 1; }));

    // 16 of these chunks make up the 256 KiB byte limit, so the queue fills by bytes long before
    // it could hold 1024 texts.
    const std::string chunk(16 * 1024, 'x');
    // At most 64 MiB: far more than the socket buffers and the queue take together.
    for (int push = 0; push < 4096 && OpenCount() == 1; ++push) {
        PushToAll(chunk);
    }
    EXPECT_TRUE(Eventually([&] { return OpenCount() == 0; }));
    // Exactly one record: pushes made while the connection is being closed must not log the reason
    // again.
    EXPECT_EQ(log.Count("does not read its messages"), 1u);
}

TEST_F(WebsocketTest, SilentClientIsClosedWhileOneThatAnswersPingsStays) {
    Routes().AddWebsocketHandler(kPath, nullptr, nullptr, nullptr, nullptr, nullptr);
    WebsocketClient silent;  // does not read until the end, so answers no ping
    ASSERT_TRUE(silent.Connect(Port(), kPath));
    WebsocketClient listening;
    ASSERT_TRUE(listening.Connect(Port(), kPath));
    ASSERT_TRUE(Eventually([&] { return OpenCount() == 2; }));

    // Several idle times later the listening client still gets what is pushed to it: its read
    // answered every ping meanwhile.
    std::thread pusher([&] {
        std::this_thread::sleep_for(3 * kIdleTimeout);
        PushToAll("still here");
    });
    EXPECT_EQ(listening.Read(20 * kIdleTimeout), "still here");
    pusher.join();
    // Allows up to 30 s, 20 idle times, for the silent client to leave the list, so that a slow
    // machine does not fail the test.
    EXPECT_TRUE(Eventually([&] { return OpenCount() == 1; }, 20 * kIdleTimeout));
    PushToAll("only you");  // the one left open is the listening one
    EXPECT_EQ(listening.Read(20 * kIdleTimeout), "only you");
}

TEST_F(WebsocketTest, ConnectionKeptAfterStopIgnoresTexts) {
    Routes().AddWebsocketHandler(kPath, nullptr, nullptr, nullptr, nullptr, nullptr);
    WebsocketClient client;
    ASSERT_TRUE(client.Connect(Port(), kPath));
    ASSERT_TRUE(Eventually([&] { return OpenCount() == 1; }));
    // A shared pointer, so the connection object outlives its place in the server's list and can
    // still be called after Stop.
    auto kept = Routes().GetWebsocketConnections(kPath).front();
    server_->Stop();
    EXPECT_EQ(OpenCount(), 0u);
    // Neither call may bring the connection back or deliver anything: the client's read below has
    // to come back empty.
    kept->SendText("late");
    kept->Close();
    EXPECT_FALSE(client.Read(std::chrono::milliseconds(2000)));
    EXPECT_FALSE(kept->GetName().empty());
}

}  // namespace
}  // namespace Http
}  // namespace Vorn
