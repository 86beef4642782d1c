#pragma once

#include <memory>

#include <boost/asio/ip/tcp.hpp>

#include "peer_admission.h"

namespace Vorn {
namespace Http {

struct ServerContext;

// Serves HTTP requests on a newly admitted connection until the client leaves, times out, is
// refused, or turns the connection into a WebSocket; a refused peer is only told so. The socket's
// executor must be a strand.
void StartHttpSession(boost::asio::ip::tcp::socket socket, std::shared_ptr<ServerContext> context,
                      Admission admission);

}  // namespace Http
}  // namespace Vorn
