#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "vorn/component/http_server.h"
#include "vorn/http_server/server_settings.h"

namespace Vorn {
namespace Http {

class AccessPolicy;

// A local HTTP and WebSocket server on 127.0.0.1: GET and POST routes, WebSocket paths whose
// every open callback runs for each new connection, and connections that take pushes from any
// thread. Each request is checked against the access policy first, and so is each WebSocket text
// received or pushed: an account the policy no longer lets in is served nothing more.
class LocalServer {
public:
    // Without a policy the default one applies (see AccessPolicy).
    explicit LocalServer(const ServerSettings& settings,
                         std::shared_ptr<AccessPolicy> policy = nullptr);
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // Binds the port; Vorn::SystemException when it cannot be bound. Connections made from then
    // on wait in the system's queue, unanswered, until Serve: a client is never told of a route
    // that is still being added. Does nothing when already bound.
    void Listen();
    // While `stopping` answers true, each new request and WebSocket upgrade of an admitted peer
    // is answered 503 and acted on by nobody: the program it belongs to is winding down. Asked
    // once per request, on the server's threads; set before Serve.
    void RefuseRequestsWhile(std::function<bool()> stopping);
    // Binds when not bound yet and answers connections from then on.
    void Serve();
    // Listen and Serve at once.
    void Start();
    // Closes every connection, joins the server's threads and drops every route and handler (they
    // may belong to libraries unloaded afterwards). Safe to call more than once; the server does
    // not start again.
    void Stop();
    std::uint16_t GetPort() const;
    // Routes and connections; valid for the server's lifetime, also before Start.
    Server& GetServer();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Http
}  // namespace Vorn
