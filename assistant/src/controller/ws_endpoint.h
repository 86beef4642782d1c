#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

// One WebSocket client endpoint with its own I/O context, as ProxyClient drives it: plain "ws"
// built into the program, "wss" made by the TLS endpoint module. Kept free of the WebSocket
// library's headers, so that ProxyClient sees neither kind's code.
class WsEndpoint {
public:
    // Names one connection of the endpoint; compared by owner.
    using Handle = std::weak_ptr<void>;

    // Called on the I/O thread.
    struct Handlers {
        std::function<void(const Handle&)> open;
        std::function<void(const Handle&)> fail;
        std::function<void(const Handle&)> close;
        std::function<void(const Handle&, const std::string& payload)> message;
    };

    virtual ~WsEndpoint() = default;

    // Sets up the I/O context, quiets the library's own logging and installs the handlers; false,
    // with the reason in `error`, when the context cannot be set up.
    virtual bool Init(Handlers handlers, std::string& error) = 0;
    // Starts opening `url`. `adopt` receives the connection's handle before the opening starts,
    // so that its handlers find it. False when no connection can be made for the address, with
    // the library's reason in `error` (empty when it gave none).
    virtual bool Connect(const std::string& url, const std::function<void(const Handle&)>& adopt,
                         std::string& error) = 0;
    // Runs the I/O on the calling thread until Stop or until nothing is left to do; what the
    // library throws passes through.
    virtual void Run() = 0;
    virtual void Stop() = 0;
    // Calls `elapsed` on the I/O thread after `pause`, unless Stop came first.
    virtual void After(std::chrono::milliseconds pause, std::function<void()> elapsed) = 0;
    // Closes the connection without a status, ignoring a connection that is gone already.
    virtual void Close(const Handle& handle) = 0;
};
