/*
 * Keeps a server's handlers and open WebSocket connections by path and runs the matching callbacks
 * when a request or connection event comes in. One mutex guards the three maps. Each look-up
 * copies shared pointers out under the lock and calls the user's code after releasing it, so a
 * callback may add routes or list connections without deadlock. A connection is listed first, then
 * opened, and closing unlists it before the close callbacks run. Exceptions from handlers and
 * callbacks are logged and stop here.
 */
#include "route_table.h"

#include <algorithm>
#include <exception>

#include "request_data.h"
#include "status_reply.h"
#include "vorn/application/log_hook.h"

namespace Vorn {
namespace Http {
namespace {

int MethodNumber(const std::string& method) {
    if (method == "GET") {
        return HttpMethod::Get;
    }
    if (method == "POST") {
        return HttpMethod::Post;
    }
    // Other methods still go through the look-up: a PUT to a path with a GET route finds no
    // handler under -1, but the path is known, so the answer is 405.
    return -1;
}

// Runs one user callback; what it throws is logged and goes no further.
template <typename Callback, typename... Args>
void RunCallback(const char* what, const Callback& callback, Args&&... args) {
    // A callback may be left empty at registration; calling an empty std::function would throw.
    if (!callback) {
        return;
    }
    try {
        callback(std::forward<Args>(args)...);
    } catch (const std::exception& error) {
        VORN_HOOK_LOG("Vorn::Http::RouteTable", LogError) << what << " failed: " << error.what();
    } catch (...) {
        VORN_HOOK_LOG("Vorn::Http::RouteTable", LogError) << what << " failed";
    }
}

}  // namespace

void RouteTable::AddHttpHandler(const std::string& path, HttpHandler handler, int method) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A second handler for the same path and method replaces the first. A request already running
    // the old one holds its own shared pointer and finishes with it.
    routes_[{path, method}] = std::make_shared<const HttpHandler>(std::move(handler));
}

void RouteTable::AddWebsocketHandler(const std::string& path, WebsocketOpenCallback onOpen,
                                     WebsocketMessageCallback onMessage,
                                     WebsocketCloseCallback onClose, WebsocketErrorCallback onError,
                                     WebsocketMessageCallback onBinary) {
    auto handlers = std::make_shared<const WebsocketHandlers>(
        WebsocketHandlers{std::move(onOpen), std::move(onMessage), std::move(onClose),
                          std::move(onError), std::move(onBinary)});
    std::lock_guard<std::mutex> lock(mutex_);
    // Registrations on one path add up rather than replace each other; their callbacks run in the
    // order they were added.
    websocketHandlers_[path].push_back(std::move(handlers));
}

std::vector<std::shared_ptr<WebsocketConnection>> RouteTable::GetWebsocketConnections(
    const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = connections_.find(path);
    return found == connections_.end() ? std::vector<std::shared_ptr<WebsocketConnection>>()
                                       : found->second;
}

void RouteTable::Dispatch(const RequestData& request, ResponseData& response) {
    const int method = MethodNumber(request.GetMethod());
    std::shared_ptr<const HttpHandler> handler;
    bool pathKnown = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = routes_.find({request.GetPath(), method});
        if (found != routes_.end()) {
            handler = found->second;
        }
        // Separates a wrong method from an unknown path. With only a POST route on "/a", a GET of
        // "/a" counts 0 + 1 and gives 405; a GET of "/b" counts 0 and gives 404.
        pathKnown = routes_.count({request.GetPath(), HttpMethod::Get}) +
                        routes_.count({request.GetPath(), HttpMethod::Post}) >
                    0;
    }
    // A route may hold an empty function, which is treated like a missing handler.
    if (!handler || !*handler) {
        SetStatusReply(response, pathKnown ? 405 : 404,
                       pathKnown ? "method not allowed" : "no such route");
        return;
    }
    // The lock is already released, so slow handlers don't hold up other requests, and the local
    // pointer keeps the handler alive even if Clear runs meanwhile.
    try {
        (*handler)(request, response);
    } catch (const std::exception& error) {
        VORN_HOOK_LOG("Vorn::Http::RouteTable::Dispatch", LogError)
            << request.GetPath() << " failed: " << error.what();
        // Drops whatever the handler had set before it threw, so that its headers don't go out
        // with the 500.
        response = ResponseData();
        SetStatusReply(response, 500, std::string("request failed: ") + error.what());
    } catch (...) {
        VORN_HOOK_LOG("Vorn::Http::RouteTable::Dispatch", LogError)
            << request.GetPath() << " failed";
        response = ResponseData();
        SetStatusReply(response, 500, "request failed");
    }
}

bool RouteTable::HasWebsocketPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return websocketHandlers_.count(path) > 0;
}

// Returns a copy, so callers can loop over it unlocked while other threads add handlers or clear
// the table.
RouteTable::HandlerList RouteTable::HandlersOf(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = websocketHandlers_.find(path);
    return found == websocketHandlers_.end() ? HandlerList() : found->second;
}

void RouteTable::ListConnection(const std::string& path,
                                const std::shared_ptr<WebsocketConnection>& connection) {
    std::lock_guard<std::mutex> lock(mutex_);
    connections_[path].push_back(connection);
}

void RouteTable::UnlistConnection(const std::string& path,
                                  const std::shared_ptr<WebsocketConnection>& connection) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = connections_.find(path);
    if (found != connections_.end()) {
        auto& list = found->second;
        // Does nothing if the connection is no longer listed, for instance after Clear.
        list.erase(std::remove(list.begin(), list.end(), connection), list.end());
    }
}

void RouteTable::OpenConnection(const std::string& path,
                                const std::shared_ptr<WebsocketConnection>& connection) {
    for (const auto& handlers : HandlersOf(path)) {
        RunCallback("WebSocket open callback", handlers->onOpen, connection);
    }
}

void RouteTable::CloseConnection(const std::string& path,
                                 const std::shared_ptr<WebsocketConnection>& connection) {
    // Goes first, so a close callback that asks for the path's connections, say to tell the
    // others, no longer finds this one.
    UnlistConnection(path, connection);
    for (const auto& handlers : HandlersOf(path)) {
        RunCallback("WebSocket close callback", handlers->onClose, connection);
    }
}

void RouteTable::ReceiveMessage(const std::string& path,
                                const std::shared_ptr<WebsocketConnection>& connection,
                                const std::string& text, bool isText) {
    for (const auto& handlers : HandlersOf(path)) {
        RunCallback("WebSocket message callback", isText ? handlers->onMessage : handlers->onBinary,
                    connection, text);
    }
}

void RouteTable::Clear() {
    std::map<std::pair<std::string, int>, std::shared_ptr<const HttpHandler>> routes;
    std::map<std::string, HandlerList> websocketHandlers;
    std::map<std::string, std::vector<std::shared_ptr<WebsocketConnection>>> connections;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Swapping only empties the maps under the lock. Destroying a handler can run destructors
        // of captured user objects, and one that called back into the table would deadlock on the
        // held mutex.
        routes.swap(routes_);
        websocketHandlers.swap(websocketHandlers_);
        connections.swap(connections_);
    }
    // Destroyed here, outside the lock.
}

}  // namespace Http
}  // namespace Vorn
