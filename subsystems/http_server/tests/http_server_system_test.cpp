/*
 * Takes the HTTP server subsystem through Initialize, Start, Stop and Uninitialize and checks what
 * holds at each stage. The server can be fetched and its port is taken from Initialize on, but the
 * node is published only from Start to Stop, which leaves the time between for adding routes. A
 * raw socket client covers a request that arrives in that gap. The last test gets the subsystem
 * from its built library through the loader instead of constructing it.
 */
#include "vorn/http_server/http_server_system.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "discovery_record.h"
#include "vorn/config/memory_configuration.h"
#include "vorn/subsystem/subsystem_loader.h"
#include "vorn/subsystem/subsystem_manager.h"
#include "vorn/system/win_registry.h"
#include "vorn/testing/local_client.h"

namespace Vorn {
namespace {

class HttpServerSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/vorn-httpsystem-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        setenv("VORN_REGISTRY_DIR", folder, 1);
        configuration_.SetString("httpserver.h1.node", "TestService");
        manager_.Add(system_);
    }
    void TearDown() override {
        unsetenv("VORN_REGISTRY_DIR");
        std::filesystem::remove_all(folder_);
    }
    static int PublishedPort() {
        WinRegistry key(HKEY_LOCAL_MACHINE, Http::DiscoveryRecord::KeyOf("TestService"));
        // The default of 0 stands for a node that is not published, which the tests rely on before
        // Start and after Stop.
        return key.GetInt("port", 0);
    }

    std::string folder_;
    MemoryConfiguration configuration_;
    // The test keeps its own reference beside the manager's, so it can still ask the subsystem for
    // its server after Uninitialize.
    std::shared_ptr<HttpServerSystem> system_ = std::make_shared<HttpServerSystem>();
    SubsystemManager manager_;
};

TEST_F(HttpServerSystemTest, ServesRoutesAndPublishesItsNodeWhileStarted) {
    EXPECT_EQ(system_->GetServer(""), nullptr);
    manager_.Initialize(configuration_);
    // The manager drops a subsystem that could not be initialized, so finding it here shows that
    // Initialize succeeded.
    ASSERT_NE(manager_.FindSubsystem("HttpServerSystem"), nullptr);
    Http::Server* server = system_->GetServer("");
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(system_->GetServer("other"), nullptr);
    server->AddHttpHandler(
        "/ping",
        [](const Http::HttpRequest&, Http::HttpResponse& response) { response.SetBody("pong"); },
        Http::HttpMethod::Get);
    // The server already has its port at this point, but clients must not be led to it before it
    // answers.
    EXPECT_EQ(PublishedPort(), 0);

    manager_.Start();
    EXPECT_EQ(PublishedPort(), server->GetPort());
    EXPECT_EQ(Testing::HttpCall(server->GetPort(), "GET", "/ping").body, "pong");

    manager_.Stop();
    // The stop alone withdraws the record; the server itself goes away only with Uninitialize.
    EXPECT_EQ(PublishedPort(), 0);
    manager_.Uninitialize();
    EXPECT_EQ(system_->GetServer(""), nullptr);
}

// A raw request, sent at once: the connection completes in the system's queue even while the
// server does not answer yet.
class RawRequest {
public:
    // A constructor cannot use the ASSERT macros, so the outcome is kept in sent_ for the test to
    // check.
    RawRequest(std::uint16_t port, const std::string& text) {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const timeval patience{30, 0};  // a fault fails the test instead of hanging it
        setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof(patience));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The text is sent only if the connection was made, and a partial send counts as a
        // failure. MSG_NOSIGNAL turns a connection closed by the server into an error instead of a
        // signal that would end the test program.
        sent_ = ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                ::send(socket_, text.data(), text.size(), MSG_NOSIGNAL) ==
                    static_cast<ssize_t>(text.size());
    }
    ~RawRequest() { ::close(socket_); }
    bool Sent() const { return sent_; }
    // Everything the server answers until it closes the connection.
    std::string Answer() {
        std::string answer;
        char buffer[4096];
        // The loop ends on a close (0) as well as on an error or time-out (-1). What arrived until
        // then is returned either way, so the caller has to judge the text.
        for (ssize_t got; (got = ::recv(socket_, buffer, sizeof(buffer), 0)) > 0;) {
            answer.append(buffer, static_cast<std::size_t>(got));
        }
        return answer;
    }

private:
    int socket_ = -1;
    bool sent_ = false;
};

TEST_F(HttpServerSystemTest, ARequestSentBeforeStartGetsTheRouteThatInitAdded) {
    manager_.Initialize(configuration_);
    Http::Server* server = system_->GetServer("");
    ASSERT_NE(server, nullptr);
    const std::uint16_t port = server->GetPort();
    // The Host header must name this address and port or the request would be refused.
    // "Connection: close" makes the server end the connection after its reply; without it Answer
    // would wait on for more.
    RawRequest early(port, "GET /ping HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                               "\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(early.Sent());
    // The route comes after the request on purpose: had the server looked at the request before
    // Start, the answer would have been a 404.
    server->AddHttpHandler(
        "/ping",
        [](const Http::HttpRequest&, Http::HttpResponse& response) { response.SetBody("pong"); },
        Http::HttpMethod::Get);
    manager_.Start();
    const std::string answer = early.Answer();
    // Searching backwards from position 0 can match only at the very beginning, so this tests for
    // a prefix.
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_NE(answer.find("pong"), std::string::npos) << answer;
    manager_.Stop();
    manager_.Uninitialize();
}

TEST_F(HttpServerSystemTest, BusyConfiguredPortDropsTheSubsystem) {
    MemoryConfiguration first;
    auto holder = std::make_shared<HttpServerSystem>();
    SubsystemManager holderManager;
    holderManager.Add(holder);
    // The holder is never started, because Initialize alone is enough to occupy a port.
    holderManager.Initialize(first);
    ASSERT_NE(holder->GetServer(""), nullptr);

    configuration_.SetInt("httpserver.h1.port", holder->GetServer("")->GetPort());
    manager_.Initialize(configuration_);
    // The failure shows as a missing subsystem, not as an exception out of Initialize.
    EXPECT_EQ(manager_.FindSubsystem("HttpServerSystem"), nullptr);
    holderManager.Uninitialize();
}

}  // namespace
}  // namespace Vorn

namespace Vorn {
namespace {

TEST(HttpServerSystemLibrary, LoaderFindsTheSubsystemInItsLibrary) {
    MemoryConfiguration configuration;
    configuration.SetString("dynamicsystem.suffix", "_vsystem");
    SubsystemLoader loader(&configuration, nullptr);
    loader.Load(VORN_HTTP_SERVER_LIBRARY_DIR);
    // The library's own build folder; the loader takes the one HttpServer component out of it.
    const auto subsystems = loader.GetSubsystems();
    const auto http = std::find_if(subsystems.begin(), subsystems.end(), [](const auto& subsystem) {
        return std::string(subsystem->Name()) == "HttpServerSystem";
    });
    ASSERT_NE(http, subsystems.end());
    // Counting by type and not by name would also reveal a second HTTP server that goes by another
    // name.
    EXPECT_EQ(std::count_if(subsystems.begin(), subsystems.end(),
                            [](const auto& subsystem) {
                                return dynamic_cast<Component::HttpServer*>(subsystem.get());
                            }),
              1);
    EXPECT_NE(dynamic_cast<Component::HttpServer*>(http->get()), nullptr);
    loader.Unload();
}

}  // namespace
}  // namespace Vorn
