// The only source of the program that instantiates websocketpp's client (the TLS one lives in its
// module): its templates are slow to compile.
#include "controller/plain_ws_endpoint.h"

#include "controller/asio_ws_endpoint.h"

#include <websocketpp/config/asio_no_tls_client.hpp>

std::unique_ptr<WsEndpoint> MakePlainWsEndpoint() {
    return std::make_unique<AsioWsEndpoint<websocketpp::config::asio_client>>();
}
