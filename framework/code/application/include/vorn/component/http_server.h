#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Vorn {
namespace Http {

// One request as a route handler sees it.
class HttpRequest {
public:
    virtual ~HttpRequest();
    virtual const std::string& GetBody() const = 0;
    // The value of the header (the name compares without regard to letter case); empty when the
    // request has no such header.
    virtual std::string GetHeader(const std::string& name) const = 0;
    virtual const std::string& GetMethod() const = 0;
    // The request target's path, without the query.
    virtual const std::string& GetPath() const = 0;
    // The account of the program that sent it: the peer of its loopback connection, as the
    // kernel named it when the connection opened. A handler that acts for an account acts for
    // this one, which the server let in for the request, never for whoever is the desktop's user
    // by the time it runs. Nothing when no account is known.
    virtual std::optional<std::uint32_t> GetPeerUid() const { return std::nullopt; }
};

// The reply a route handler fills; the server sends it once the handler returns.
class HttpResponse {
public:
    virtual ~HttpResponse();
    virtual void SetBody(const std::string& body) = 0;
    // Replaces an earlier value of the same header.
    virtual void SetHeader(const std::string& name, const std::string& value) = 0;
    virtual void SetStatus(int status) = 0;
};

// One open WebSocket connection. SendText may be called from any thread: texts leave in the
// order of the calls. A connection whose peer stops reading is closed once its queue is full.
class WebsocketConnection {
public:
    virtual ~WebsocketConnection();
    virtual void SendText(const std::string& text) = 0;
    // A text naming the connection in logs.
    virtual std::string GetName() const = 0;
    virtual void Close() = 0;
};

using HttpHandler = std::function<void(const HttpRequest&, HttpResponse&)>;
using WebsocketOpenCallback = std::function<void(std::shared_ptr<WebsocketConnection>)>;
using WebsocketMessageCallback =
    std::function<void(std::shared_ptr<WebsocketConnection>, const std::string&)>;
using WebsocketCloseCallback = std::function<void(std::shared_ptr<WebsocketConnection>)>;
using WebsocketErrorCallback =
    std::function<void(std::shared_ptr<WebsocketConnection>, const std::string&)>;

// Route methods of AddHttpHandler.
enum HttpMethod : int { Get = 0, Post = 1 };

// One local server: its routes and its WebSocket paths. Every operation is safe from any thread.
class Server {
public:
    virtual ~Server();
    // One handler per path and method; a later registration replaces an earlier one.
    virtual void AddHttpHandler(const std::string& path, HttpHandler handler, int method) = 0;
    // Every registration of a path is kept: each open callback of the path runs, in registration
    // order, when a client connects. Empty callbacks are skipped.
    virtual void AddWebsocketHandler(const std::string& path, WebsocketOpenCallback onOpen,
                                     WebsocketMessageCallback onMessage,
                                     WebsocketCloseCallback onClose, WebsocketErrorCallback onError,
                                     WebsocketMessageCallback onBinary) = 0;
    // The connections open on the path at this moment.
    virtual std::vector<std::shared_ptr<WebsocketConnection>> GetWebsocketConnections(
        const std::string& path) = 0;
    // The port the server listens on; 0 when it does not listen.
    virtual unsigned short GetPort() const = 0;
};

}  // namespace Http

namespace Component {

// The local HTTP and WebSocket server as other subsystems see it (offered by the subsystem
// "HttpServerSystem"). The order of the operations is part of the binary interface with
// separately built libraries.
class HttpServer {
public:
    virtual ~HttpServer();
    // The server of that name; the empty name is the default server. Null when there is none.
    virtual Http::Server* GetServer(const std::string& name) = 0;
};

}  // namespace Component
}  // namespace Vorn
