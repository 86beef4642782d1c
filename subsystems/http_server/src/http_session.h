#pragma once

#include <memory>

#include <boost/asio/ip/tcp.hpp>

namespace Vorn {
namespace Http {

struct ServerContext;

// Serves HTTP requests on a newly accepted connection until the client leaves, times out, is
// refused, or turns the connection into a WebSocket. The socket's executor must be a strand.
void StartHttpSession(boost::asio::ip::tcp::socket socket, std::shared_ptr<ServerContext> context);

}  // namespace Http
}  // namespace Vorn
