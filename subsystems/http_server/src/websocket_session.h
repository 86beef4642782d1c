#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

namespace Vorn {
namespace Http {

struct ServerContext;
class ConnectionSlot;

// Completes the WebSocket handshake of `request` on the connection and serves it on `path`. The
// connection belongs to the account `peerUid` (at `peer`, for logs), which the server's policy
// must still let in for each text sent or received; once it does not, the connection is closed.
void StartWebsocketSession(boost::beast::tcp_stream stream,
                           boost::beast::http::request<boost::beast::http::string_body> request,
                           const std::string& path, std::shared_ptr<ServerContext> context,
                           std::shared_ptr<ConnectionSlot> slot, std::uint32_t peerUid,
                           const std::string& peer);

}  // namespace Http
}  // namespace Vorn
