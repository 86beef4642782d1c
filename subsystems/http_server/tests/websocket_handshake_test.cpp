// The moment a WebSocket connection joins its path's list, seen with the server's I/O held still:
// the test runs the I/O context itself, so it can act between the handshake reply reaching the
// client and the server handling the reply's completion.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "server_context.h"
#include "websocket_session.h"

namespace Vorn {
namespace Http {
namespace {

namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;

const std::string kPath = "/VellixService";
constexpr int kWaitMilliseconds = 10000;

http::request<http::string_body> UpgradeRequest() {
    http::request<http::string_body> request(http::verb::get, kPath, 11);
    request.set(http::field::host, "127.0.0.1");
    request.set(http::field::upgrade, "websocket");
    request.set(http::field::connection, "Upgrade");
    request.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
    request.set(http::field::sec_websocket_version, "13");
    return request;
}

bool Readable(tcp::socket& socket) {
    pollfd wanted{socket.native_handle(), POLLIN, 0};
    return poll(&wanted, 1, kWaitMilliseconds) == 1;
}

// The text of the next unmasked server frame of up to 125 bytes; empty when none comes in time.
std::string ReadShortTextFrame(tcp::socket& socket, net::streambuf& pending) {
    auto wanted = [&](std::size_t bytes) {
        while (pending.size() < bytes) {
            if (!Readable(socket)) {
                return false;
            }
            boost::system::error_code error;
            pending.commit(socket.read_some(pending.prepare(4096), error));
            if (error) {
                return false;
            }
        }
        return true;
    };
    if (!wanted(2)) {
        return std::string();
    }
    const auto* head = static_cast<const unsigned char*>(pending.data().data());
    const std::size_t length = head[1] & 0x7f;
    if (head[0] != 0x81 || length > 125 || !wanted(2 + length)) {
        return std::string();
    }
    const auto* bytes = static_cast<const char*>(pending.data().data());
    std::string text(bytes + 2, length);
    pending.consume(2 + length);
    return text;
}

TEST(WebsocketHandshakeTest, PushMadeOnceTheClientHoldsTheHandshakeReplyReachesIt) {
    auto table = std::make_shared<RouteTable>();
    table->AddWebsocketHandler(
        kPath, [](std::shared_ptr<WebsocketConnection> opened) { opened->SendText("opened"); },
        nullptr, nullptr, nullptr, nullptr);
    ServerSettings settings;
    // The keep-alive timer is the last work left once the connection is closed: short, so that
    // the I/O runs out of work soon after the test.
    settings.websocketIdleTimeout = std::chrono::milliseconds(400);
    auto context =
        std::make_shared<ServerContext>(settings, table, std::make_shared<AccessPolicy>());
    tcp::acceptor acceptor(*context->io, tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), 0));
    tcp::socket client(*context->io);
    client.connect(acceptor.local_endpoint());
    tcp::socket served = acceptor.accept(net::make_strand(*context->io));

    StartWebsocketSession(boost::beast::tcp_stream(std::move(served)), UpgradeRequest(), kPath,
                          context, nullptr, 0, "the test's client");

    // The reply has gone out; the server's I/O has not run since.
    net::streambuf pending;
    ASSERT_TRUE(Readable(client));
    const std::size_t replyBytes = net::read_until(client, pending, "\r\n\r\n");
    const std::string reply(static_cast<const char*>(pending.data().data()), replyBytes);
    pending.consume(replyBytes);
    ASSERT_EQ(reply.rfind("HTTP/1.1 101", 0), 0u) << reply;

    const auto listed = table->GetWebsocketConnections(kPath);
    ASSERT_EQ(listed.size(), 1u);
    listed.front()->SendText("pushed");

    std::thread io([&] { context->io->run_for(std::chrono::milliseconds(kWaitMilliseconds)); });
    // What was pushed before the open callbacks ran comes first.
    EXPECT_EQ(ReadShortTextFrame(client, pending), "pushed");
    EXPECT_EQ(ReadShortTextFrame(client, pending), "opened");
    context->CloseAll();
    io.join();
}

}  // namespace
}  // namespace Http
}  // namespace Vorn
