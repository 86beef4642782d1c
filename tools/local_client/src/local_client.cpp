#include "vorn/testing/local_client.h"

#include <strings.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace Vorn {
namespace Testing {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// Runs the context until `done` or the time-out; pending work is cancelled on time-out.
bool RunUntil(net::io_context& io, const bool& done, std::chrono::milliseconds timeout) {
    // A context that ran out of work stays stopped, and without the restart the next run would
    // return 0 at once. On time-out unfinished operations are left as they are: Read picks its own
    // up again, and HttpCall's go with its context.
    io.restart();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done && std::chrono::steady_clock::now() < deadline) {
        // Runs one handler at a time, so `done` is looked at after each. 0 means that the deadline
        // passed or that no work is left.
        if (io.run_one_until(deadline) == 0) {
            break;
        }
    }
    return done;
}

tcp::endpoint Loopback(std::uint16_t port) {
    return tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), port);
}

template <typename Message>
void ApplyHeaders(Message& message, std::uint16_t port, const Headers& headers) {
    bool hostGiven = false;
    for (const auto& header : headers) {
        if (strcasecmp(header.first.c_str(), "Host") == 0) {
            // Set for an empty value too: the header itself is then skipped, and so is the default
            // below.
            hostGiven = true;
            if (header.second.empty()) {
                continue;
            }
        }
        message.insert(header.first, header.second);
    }
    if (!hostGiven) {
        message.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    }
}

}  // namespace

std::string HttpReply::Header(const std::string& name) const {
    for (const auto& header : headers) {
        if (strcasecmp(header.first.c_str(), name.c_str()) == 0) {
            return header.second;
        }
    }
    // An absent header and one with an empty value look the same here; `headers` tells them apart.
    return std::string();
}

HttpReply HttpCall(std::uint16_t port, const std::string& method, const std::string& target,
                   const std::string& body, const Headers& headers,
                   std::chrono::milliseconds timeout) {
    net::io_context io;
    beast::tcp_stream stream(io);
    HttpReply reply;
    bool done = false;
    http::request<http::string_body> request(http::string_to_verb(method), target, 11);
    // A method outside Beast's list becomes the verb "unknown"; setting the text as well sends it
    // as the caller wrote it.
    request.method_string(method);
    ApplyHeaders(request, port, headers);
    request.body() = body;
    // Must follow the body, from which it works out Content-Length.
    request.prepare_payload();
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    // Connect, write and read are nested, each started by the success of the one before. The
    // handlers refer to this call's locals, which holds because they run only inside RunUntil
    // below.
    stream.async_connect(Loopback(port), [&](beast::error_code error) {
        if (error) {
            done = true;
            return;
        }
        http::async_write(stream, request, [&](beast::error_code written, std::size_t) {
            if (written) {
                done = true;
                return;
            }
            http::async_read(stream, buffer, response, [&](beast::error_code read, std::size_t) {
                if (!read) {
                    reply.status = static_cast<int>(response.result_int());
                    for (const auto& field : response) {
                        reply.headers.emplace_back(std::string(field.name_string()),
                                                   std::string(field.value()));
                    }
                    reply.body = response.body();
                }
                done = true;
            });
        });
    });
    // The result needs no check: the reply is filled only after a complete read, so a time-out
    // leaves status 0 just as a failed connection does.
    RunUntil(io, done, timeout);
    return reply;
}

// The context comes before the stream, which is built on it and must be destroyed first. `ended`
// is set by a finished read alone, so a failed Send or a Close does not change it.
struct WebsocketClient::Impl {
    net::io_context io;
    websocket::stream<beast::tcp_stream> ws{io};
    beast::flat_buffer buffer;
    bool open = false;
    bool ended = false;
    // A read that outlived its call's time-out waits on for the next call.
    bool reading = false;
    bool readDone = false;
};

WebsocketClient::WebsocketClient() : impl_(std::make_unique<Impl>()) {}

WebsocketClient::~WebsocketClient() {
    Close();
}

bool WebsocketClient::Connect(std::uint16_t port, const std::string& path, const Headers& headers,
                              int* status) {
    bool done = false;
    bool connected = false;
    websocket::response_type response;
    impl_->ws.set_option(websocket::stream_base::decorator(
        [&](websocket::request_type& request) { ApplyHeaders(request, port, headers); }));
    // The handshake begins only once the connection stands. `connected` stays false after a failed
    // connection, a failed handshake or a time-out alike.
    beast::get_lowest_layer(impl_->ws).async_connect(Loopback(port), [&](beast::error_code error) {
        if (error) {
            done = true;
            return;
        }
        impl_->ws.async_handshake(response, "127.0.0.1:" + std::to_string(port), path,
                                  [&](beast::error_code handshake) {
                                      connected = !handshake;
                                      done = true;
                                  });
    });
    RunUntil(impl_->io, done, std::chrono::seconds(10));
    if (status) {
        *status = static_cast<int>(response.result_int());
    }
    impl_->open = connected;
    return connected;
}

std::optional<std::string> WebsocketClient::Read(std::chrono::milliseconds timeout) {
    if (!impl_->open || impl_->ended) {
        return std::nullopt;
    }
    // A read that times out is left pending, not cancelled: a cancelled WebSocket read leaves the
    // stream unusable, and a message that comes late is the next call's.
    if (!impl_->reading) {
        impl_->reading = true;
        impl_->readDone = false;
        // The handler may run during a later Read, when this call's locals are gone, so it holds
        // the Impl and nothing of this call.
        Impl* impl = impl_.get();
        impl_->ws.async_read(impl_->buffer, [impl](beast::error_code error, std::size_t) {
            impl->ended = static_cast<bool>(error);
            impl->readDone = true;
        });
    }
    // On time-out `reading` stays true, so the next call waits for the same read instead of
    // starting a second one, which the stream does not allow. With a time-out of 50 ms and a
    // message after 80 ms, this call returns nothing and the next one gets the message.
    if (!RunUntil(impl_->io, impl_->readDone, timeout)) {
        return std::nullopt;
    }
    impl_->reading = false;
    if (impl_->ended) {
        return std::nullopt;
    }
    std::string text = beast::buffers_to_string(impl_->buffer.data());
    // Without this the next message would be appended to this one.
    impl_->buffer.consume(impl_->buffer.size());
    return text;
}

bool WebsocketClient::Send(const std::string& text) {
    if (!impl_->open) {
        return false;
    }
    beast::error_code error;
    impl_->ws.text(true);
    impl_->ws.write(net::buffer(text), error);
    return !error;
}

void WebsocketClient::Close() {
    if (!impl_->open) {
        return;
    }
    // Cleared first, so a second Close, such as the destructor's, returns at once. The connection
    // is then cut at the TCP level, and the server sees it end without a WebSocket close frame.
    impl_->open = false;
    beast::error_code ignored;
    beast::get_lowest_layer(impl_->ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(impl_->ws).close();
}

bool WebsocketClient::Ended() const {
    return impl_->ended;
}

}  // namespace Testing
}  // namespace Vorn
