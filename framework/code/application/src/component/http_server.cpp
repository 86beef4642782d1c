#include "vorn/component/http_server.h"

// The interfaces' destructors live in the framework library, so that every program and loaded
// library shares one copy of their type information.
namespace Vorn {
namespace Http {
HttpRequest::~HttpRequest() = default;
HttpResponse::~HttpResponse() = default;
WebsocketConnection::~WebsocketConnection() = default;
Server::~Server() = default;
}  // namespace Http

namespace Component {
HttpServer::~HttpServer() = default;
}  // namespace Component
}  // namespace Vorn
