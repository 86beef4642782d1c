#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Vorn {
namespace Testing {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpReply {
    int status = 0;  // 0: no reply (connection failed or closed)
    Headers headers;
    std::string body;

    // The first header of that name (letter case ignored); empty when absent.
    std::string Header(const std::string& name) const;
};

// One HTTP/1.1 request to 127.0.0.1:port. Unless `headers` has its own Host header, the request
// carries "Host: 127.0.0.1:<port>"; a Host header with an empty value sends none at all.
HttpReply HttpCall(std::uint16_t port, const std::string& method, const std::string& target,
                   const std::string& body = std::string(), const Headers& headers = Headers(),
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A WebSocket client for tests and measurements; every wait is bounded.
class WebsocketClient {
public:
    WebsocketClient();
    ~WebsocketClient();
    WebsocketClient(const WebsocketClient&) = delete;
    WebsocketClient& operator=(const WebsocketClient&) = delete;

    // False when the connection or the handshake fails; `status` then holds the HTTP status the
    // server answered (0 when none).
    bool Connect(std::uint16_t port, const std::string& path, const Headers& headers = Headers(),
                 int* status = nullptr);
    // The next text message; nothing on time-out or when the connection ended. A message that
    // comes after a time-out is the next call's.
    std::optional<std::string> Read(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool Send(const std::string& text);
    void Close();
    // True once a read saw the connection end.
    bool Ended() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Testing
}  // namespace Vorn
