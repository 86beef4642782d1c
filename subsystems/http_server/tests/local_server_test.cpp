/*
 * Runs a LocalServer on loopback and talks to it as a client would, checking routing, error
 * replies, refusals, limits, and what a stop does to connections and handlers. Most tests use the
 * fixture's server with its small body limit and two routes; those that need other settings or
 * hooks make their own. The acceptor test is the delicate one: it holds both server threads at
 * chosen points through atomic flags, so the order of its steps is what it tests.
 */
#include "vorn/http_server/local_server.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "acceptor_steps.h"
#include "server_fixture.h"
#include "vorn/foundation/exception.h"
#include "vorn/testing/local_client.h"

namespace Vorn {
namespace Http {
namespace {

using Testing::HttpCall;

// A client connected to 127.0.0.1:port whose reads give up after 10 s; -1 when it cannot connect.
int Connected(std::uint16_t port) {
    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(client);
        return -1;
    }
    // Set before anything is read, so a server that keeps the connection open makes a read fail
    // instead of hanging the test.
    timeval safety{10, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &safety, sizeof(safety));
    return client;
}

// Whether the server closed the connection: what it sent is read until the end, which must come
// before the client's reads give up.
bool ReadsToTheEnd(int client) {
    char buffer[4096];
    for (;;) {
        const ssize_t count = recv(client, buffer, sizeof(buffer), 0);
        if (count <= 0) {
            // Only 0 means that the server ended the connection in order. A negative count covers
            // the time-out and a reset connection, and neither passes as a close.
            return count == 0;
        }
    }
}

class LocalServerTest : public ServerTest {
protected:
    void SetUp() override {
        ServerSettings settings;
        // A small limit lets the body test try both sides of it, with 1024 and 1025 bytes.
        settings.bodyLimit = 1024;
        StartServer(settings);
        Routes().AddHttpHandler(
            "/echo",
            [](const HttpRequest& request, HttpResponse& response) {
                // Method, path, header and body are joined into one reply, so a single comparison
                // shows that all four reached the handler.
                response.SetBody(request.GetMethod() + " " + request.GetPath() + " " +
                                 request.GetHeader("X-Test") + " " + request.GetBody());
                response.SetHeader("X-Reply", "yes");
            },
            HttpMethod::Post);
        Routes().AddHttpHandler(
            "/version", [](const HttpRequest&, HttpResponse& response) { response.SetBody("1"); },
            HttpMethod::Get);
    }
};

TEST_F(LocalServerTest, RoutesByPathAndMethod) {
    // The query takes no part in the routing and is absent from the path the handler sees. The
    // header is sent as x-test and read as X-Test, so the lookup must ignore case.
    auto reply = HttpCall(Port(), "POST", "/echo?query=1", "body", {{"x-test", "header"}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "POST /echo header body");
    EXPECT_EQ(reply.Header("X-Reply"), "yes");

    EXPECT_EQ(HttpCall(Port(), "GET", "/version").body, "1");
    // A known path with the wrong method gives 405; only a path without any route gives 404.
    EXPECT_EQ(HttpCall(Port(), "GET", "/echo").status, 405);
    EXPECT_EQ(HttpCall(Port(), "GET", "/missing").status, 404);
    EXPECT_EQ(HttpCall(Port(), "DELETE", "/version").status, 405);
}

TEST_F(LocalServerTest, HandlerWithoutReplyGivesAnEmptyOk) {
    Routes().AddHttpHandler(
        "/quiet", [](const HttpRequest&, HttpResponse&) {}, HttpMethod::Get);
    auto reply = HttpCall(Port(), "GET", "/quiet");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "");
}

TEST_F(LocalServerTest, ThrowingHandlerGetsAnErrorReplyAndTheServerGoesOn) {
    Routes().AddHttpHandler(
        "/throw",
        [](const HttpRequest&, HttpResponse& response) {
            // This body is set before the throw and must not show in the reply, which consists of
            // the error text alone.
            response.SetBody("half done");
            throw std::runtime_error("parse error at byte 1");
        },
        HttpMethod::Post);
    // An int is not a std::exception, so a server that caught only those would let it escape from
    // the handler.
    Routes().AddHttpHandler(
        "/throw-other", [](const HttpRequest&, HttpResponse&) { throw 42; }, HttpMethod::Post);

    auto reply = HttpCall(Port(), "POST", "/throw", "{");
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.Header("Content-Type"), "application/json;charset=UTF-8");
    EXPECT_EQ(reply.body,
              R"({"code":"500","data":null,"message":"request failed: parse error at byte 1"})");
    EXPECT_EQ(HttpCall(Port(), "POST", "/throw-other").status, 500);
    EXPECT_EQ(HttpCall(Port(), "GET", "/version").body, "1");
}

TEST_F(LocalServerTest, BodyAboveTheLimitIsRefused) {
    // The limit itself is still allowed: 1024 bytes pass and 1025 are refused.
    EXPECT_EQ(HttpCall(Port(), "POST", "/echo", std::string(1024, 'a')).status, 200);
    EXPECT_EQ(HttpCall(Port(), "POST", "/echo", std::string(1025, 'a')).status, 413);
    // Here the client has far more to send than the server will take, and must still get the 413
    // instead of a broken connection.
    EXPECT_EQ(HttpCall(Port(), "POST", "/echo", std::string(10 * 1024 * 1024, 'a')).status, 413);
}

TEST_F(LocalServerTest, BytesThatAreNotUtf8PassThroughToTheHandler) {
    // None of these bytes can occur in valid UTF-8, so converting the body to text on the way
    // would change it.
    const std::string bad = "\xff\xfe\xc0";
    auto reply = HttpCall(Port(), "POST", "/echo", bad, {{"X-Test", "\xe9t\xe9"}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "POST /echo \xe9t\xe9 " + bad);
}

TEST_F(LocalServerTest, RequestsNamingAnotherHostOrFromAWebPageAreRefused) {
    LogCapture log;
    const std::string port = std::to_string(Port());
    EXPECT_EQ(HttpCall(Port(), "GET", "/version", "", {{"Host", "localhost:" + port}}).status, 200);
    EXPECT_EQ(HttpCall(Port(), "GET", "/version", "", {{"Host", "evil.example:" + port}}).status,
              403);
    EXPECT_EQ(HttpCall(Port(), "GET", "/version", "", {{"Host", ""}}).status, 403);
    EXPECT_EQ(HttpCall(Port(), "GET", "/version", "", {{"Origin", "http://evil.example"}}).status,
              403);
    EXPECT_EQ(HttpCall(Port(), "GET", "/version", "", {{"Origin", "http://evil.example"}}).status,
              403);
    // Two requests were refused for each reason, yet each reason is logged once, because the
    // account behind them is the same.
    EXPECT_EQ(log.Count("request from a web page"), 1u);
    EXPECT_EQ(log.Count("Host header does not name"), 1u);
}

TEST_F(LocalServerTest, RequestWithMoreThanOneHostHeaderIsABadRequest) {
    const std::string self = "127.0.0.1:" + std::to_string(Port());
    // Both orders are tried, so neither the first nor the last header may win. Even two equal ones
    // are refused, and with 400, not the 403 for a wrong name.
    const std::vector<Testing::Headers> cases = {
        {{"Host", self}, {"Host", "evil.example"}},
        {{"Host", "evil.example"}, {"Host", self}},
        {{"Host", self}, {"Host", self}},
    };
    for (const auto& headers : cases) {
        EXPECT_EQ(HttpCall(Port(), "GET", "/version", "", headers).status, 400)
            << headers[0].second << ", " << headers[1].second;
    }
    // A single header given the same way passes, so the refusals above come from the count.
    EXPECT_EQ(HttpCall(Port(), "GET", "/version", "", {{"Host", self}}).status, 200);
}

TEST_F(LocalServerTest, PeerOfAnotherAccountIsRefused) {
    server_->Stop();
    // This rule turns down every account, the one running the test included. The route is added
    // again for the new server, so that the 403 stands for a page that exists.
    StartServer(ServerSettings(), [](std::uint32_t) { return false; });
    Routes().AddHttpHandler(
        "/version", [](const HttpRequest&, HttpResponse& response) { response.SetBody("1"); },
        HttpMethod::Get);
    EXPECT_EQ(HttpCall(Port(), "GET", "/version").status, 403);
}

TEST_F(LocalServerTest, SilentClientIsDisconnected) {
    // Nothing is ever sent on this connection, so the server's own time-out has to end it within
    // the 10 s that Connected allows.
    const int client = Connected(Port());
    ASSERT_GE(client, 0);
    char byte = 0;
    EXPECT_EQ(recv(client, &byte, 1, 0), 0);  // closed by the server, not the safety time-out
    close(client);
}

TEST_F(LocalServerTest, StopReleasesEveryHandler) {
    auto owned = std::make_shared<int>(1);
    std::weak_ptr<int> watch = owned;
    Routes().AddHttpHandler(
        "/owned", [owned](const HttpRequest&, HttpResponse&) {}, HttpMethod::Get);
    Routes().AddWebsocketHandler(
        "/owned", [owned](std::shared_ptr<WebsocketConnection>) {}, nullptr, nullptr, nullptr,
        nullptr);
    // From here on only the two handlers own the value. It expires when both are gone, so a stop
    // that released just the HTTP route or just the WebSocket route would fail the test.
    owned.reset();
    EXPECT_FALSE(watch.expired());
    server_->Stop();
    EXPECT_TRUE(watch.expired());
}

// The acceptor's work runs one step at a time: the stop's close never runs on one of the server's
// threads while another takes a connection on the same acceptor. The test holds the taking of a
// connection on one thread and a request's handler on the other while the stop hands its close
// over, then lets the handler go. That thread finds the close waiting before the stop's close of
// the handler's connection, which it comes to only afterwards: so by the time the client sees its
// connection end, the close has run, unless it waits for the connection being taken.
TEST(LocalServerAcceptorTest, TheStopsCloseWaitsWhileAConnectionIsTaken) {
    ServerSettings settings;
    // One thread is held in the handler and the other while taking a connection; with a single
    // thread the second connection could not be taken meanwhile.
    settings.threads = 2;
    LocalServer server(settings);
    std::atomic<bool> handlerHeld{false};
    std::atomic<bool> handlerGo{false};
    server.GetServer().AddHttpHandler(
        "/hold",
        [&](const HttpRequest&, HttpResponse&) {
            handlerHeld = true;
            Eventually([&] { return handlerGo.load(); });
        },
        HttpMethod::Get);

    std::atomic<bool> holdTaking{false};
    std::atomic<bool> taking{false};
    std::atomic<bool> takingGo{false};
    std::atomic<bool> handedOver{false};
    std::atomic<bool> closed{false};
    std::atomic<bool> closedWhileTaking{false};
    WatchAcceptorStepsForTesting([&](AcceptorStep step) {
        switch (step) {
            case AcceptorStep::Taking:
                // The exchange clears the flag as it reads it, so one connection is held and later
                // ones pass. The first connection passes too, as the flag is raised only once its
                // handler runs.
                if (holdTaking.exchange(false)) {
                    taking = true;
                    Eventually([&] { return takingGo.load(); });
                    taking = false;
                }
                break;
            case AcceptorStep::CloseHandedOver:
                handedOver = true;
                break;
            case AcceptorStep::Closing:
                // Noted before closed is set, so whoever sees closed also sees whether a
                // connection was being taken at that moment.
                closedWhileTaking = taking.load();
                closed = true;
                break;
        }
    });
    // The watcher refers to the local flags above. This guard is declared after them and so is
    // destroyed first, which removes the watcher before they go, also when a failed ASSERT leaves
    // the test early.
    struct StopWatching {
        ~StopWatching() { WatchAcceptorStepsForTesting(nullptr); }
    } stopWatching;
    server.Start();

    const int handled = Connected(server.GetPort());
    ASSERT_GE(handled, 0);
    // The request does not ask for the connection to be closed, so it would stay open after the
    // reply; the end the client reads is the stop's doing.
    const std::string request =
        "GET /hold HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.GetPort()) + "\r\n\r\n";
    ASSERT_EQ(send(handled, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    // The second hold may be armed only now. Earlier, it could catch the first connection, and the
    // handler would not be reached.
    ASSERT_TRUE(Eventually([&] { return handlerHeld.load(); }));
    holdTaking = true;
    const int taken = Connected(server.GetPort());
    ASSERT_GE(taken, 0);
    ASSERT_TRUE(Eventually([&] { return taking.load(); }));

    // The stop needs its own thread, since it cannot finish while the test still holds the
    // server's threads.
    std::thread stopper([&] { server.Stop(); });
    // EXPECT and not ASSERT until the join: returning early would destroy a thread that is still
    // joinable, which ends the program.
    EXPECT_TRUE(Eventually([&] { return handedOver.load(); }));
    // Let go only after the close was handed over, so that the freed thread is sure to find it
    // waiting.
    handlerGo = true;
    EXPECT_TRUE(ReadsToTheEnd(handled)) << "the stop did not close the handler's connection";
    close(handled);
    close(taken);
    // The taking is let go last. Until the client has seen its connection end, a close that did
    // not wait must have the chance to run and be noticed.
    takingGo = true;
    stopper.join();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(closedWhileTaking) << "the stop's close ran while a connection was being taken";
}

// Once the program stops, a request could reach a part that has stopped already, or be cut
// half done: nothing new is acted on, plain requests and WebSocket upgrades alike.
TEST(LocalServerStoppingTest, RequestsWhileTheProgramStopsAreAnswered503AndNotActedOn) {
    std::atomic<bool> stopping{false};
    std::atomic<int> acted{0};
    LocalServer server{ServerSettings()};
    server.RefuseRequestsWhile([&stopping] { return stopping.load(); });
    server.GetServer().AddHttpHandler(
        "/act", [&acted](const HttpRequest&, HttpResponse&) { ++acted; }, HttpMethod::Post);
    server.GetServer().AddWebsocketHandler(
        "/ws", [&acted](std::shared_ptr<WebsocketConnection>) { ++acted; }, nullptr, nullptr,
        nullptr, nullptr);
    server.Start();
    // This request is served, which shows that the route works and brings the count to 1.
    ASSERT_EQ(HttpCall(server.GetPort(), "POST", "/act", "{}").status, 200);

    stopping = true;
    const auto reply = HttpCall(server.GetPort(), "POST", "/act", "{}");
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.body, R"({"code":"503","data":null,"message":"the service is stopping"})");
    Testing::WebsocketClient client;
    EXPECT_FALSE(client.Connect(server.GetPort(), "/ws"));
    // Still 1: neither the second POST nor the WebSocket's open handler has run.
    EXPECT_EQ(acted, 1);
    server.Stop();
}

TEST_F(LocalServerTest, ConfiguredPortIsUsedAndABusyPortFailsToStart) {
    ServerSettings settings;
    // The fixture's server still listens on this port, so Start has to report the failure and not
    // move to another port.
    settings.port = Port();
    LocalServer second(settings);
    EXPECT_THROW(second.Start(), SystemException);
}

TEST_F(LocalServerTest, ServesManyClientsAtOnce) {
    std::vector<std::thread> clients;
    std::atomic<int> answered{0};
    for (int client = 0; client < 32; ++client) {
        clients.emplace_back([&] {
            for (int request = 0; request < 10; ++request) {
                // A wrong or missing reply adds nothing, so one lost request out of 32 times 10
                // leaves the total below 320.
                answered += HttpCall(Port(), "GET", "/version").body == "1" ? 1 : 0;
            }
        });
    }
    // All clients must be done before the count is read, and before the counter they refer to goes
    // away.
    for (auto& client : clients) {
        client.join();
    }
    EXPECT_EQ(answered, 320);
}

}  // namespace
}  // namespace Http
}  // namespace Vorn
