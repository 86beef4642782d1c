#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "vorn/component/http_server.h"

namespace Vorn {
namespace Http {

class RequestData;
class ResponseData;

// The routes, WebSocket paths and open connections of one server: what Vorn::Http::Server
// offers its users, and what the connections look up. Safe from any thread; callbacks run
// without the lock held, so they may call back in.
class RouteTable : public Server {
public:
    void AddHttpHandler(const std::string& path, HttpHandler handler, int method) override;
    void AddWebsocketHandler(const std::string& path, WebsocketOpenCallback onOpen,
                             WebsocketMessageCallback onMessage, WebsocketCloseCallback onClose,
                             WebsocketErrorCallback onError,
                             WebsocketMessageCallback onBinary) override;
    std::vector<std::shared_ptr<WebsocketConnection>> GetWebsocketConnections(
        const std::string& path) override;
    unsigned short GetPort() const override { return port_; }

    void SetPort(unsigned short port) { port_ = port; }

    // Runs the route's handler and leaves its reply in `response`; with no route, or a handler
    // that throws, a status reply (404, 405, 500) instead.
    void Dispatch(const RequestData& request, ResponseData& response);

    bool HasWebsocketPath(const std::string& path);
    // A connection whose handshake reply is about to go out joins the path's list, so that no
    // push made once the client holds the reply passes it by.
    void ListConnection(const std::string& path,
                        const std::shared_ptr<WebsocketConnection>& connection);
    // A listed connection whose handshake failed leaves the list; no callback runs.
    void UnlistConnection(const std::string& path,
                          const std::shared_ptr<WebsocketConnection>& connection);
    // A listed connection completed its handshake: every open callback of the path runs.
    void OpenConnection(const std::string& path,
                        const std::shared_ptr<WebsocketConnection>& connection);
    // Leaves the path's list and runs the close callbacks.
    void CloseConnection(const std::string& path,
                         const std::shared_ptr<WebsocketConnection>& connection);
    void ReceiveMessage(const std::string& path,
                        const std::shared_ptr<WebsocketConnection>& connection,
                        const std::string& text, bool isText);
    // Forgets every route, WebSocket handler and open connection, without callbacks (the server
    // stops). The handlers may come from libraries that are unloaded after the server stops.
    void Clear();

private:
    struct WebsocketHandlers {
        WebsocketOpenCallback onOpen;
        WebsocketMessageCallback onMessage;
        WebsocketCloseCallback onClose;
        WebsocketErrorCallback onError;
        WebsocketMessageCallback onBinary;
    };
    using HandlerList = std::vector<std::shared_ptr<const WebsocketHandlers>>;

    HandlerList HandlersOf(const std::string& path);

    std::mutex mutex_;
    std::map<std::pair<std::string, int>, std::shared_ptr<const HttpHandler>> routes_;
    std::map<std::string, HandlerList> websocketHandlers_;
    std::map<std::string, std::vector<std::shared_ptr<WebsocketConnection>>> connections_;
    std::atomic<unsigned short> port_{0};
};

}  // namespace Http
}  // namespace Vorn
