/*
 * Adapts websocketpp's asio client to WsEndpoint, with Config choosing the transport. Init must
 * come first, as it sets up asio and the handlers; Connect then only queues a connection, and Run
 * does the network work on the caller's thread. The handlers and the After timers therefore run on
 * the thread that is inside Run, until Stop makes it return.
 */
#pragma once

// WsEndpoint over websocketpp's asio client. Included only by the two sources that instantiate
// it (the plain endpoint and the TLS endpoint module): its templates are slow to compile. Both
// targets define ASIO_STANDALONE and _WEBSOCKETPP_CPP11_STL_.

#include <utility>
#include <websocketpp/client.hpp>

#include "controller/ws_endpoint.h"

template <typename Config>
class AsioWsEndpoint : public WsEndpoint {
public:
    using Client = websocketpp::client<Config>;

    bool Init(Handlers handlers, std::string& error) override {
        websocketpp::lib::error_code code;
        client_.init_asio(code);
        if (code) {
            error = code.message();
            return false;
        }
        client_.clear_access_channels(websocketpp::log::alevel::all);
        client_.clear_error_channels(websocketpp::log::elevel::all);
        handlers_ = std::move(handlers);
        client_.set_open_handler([this](websocketpp::connection_hdl h) { handlers_.open(h); });
        client_.set_fail_handler([this](websocketpp::connection_hdl h) { handlers_.fail(h); });
        client_.set_close_handler([this](websocketpp::connection_hdl h) { handlers_.close(h); });
        // The frame's opcode is not looked at, so text and binary payloads arrive alike.
        client_.set_message_handler(
            [this](websocketpp::connection_hdl h, typename Client::message_ptr message) {
                handlers_.message(h, message->get_payload());
            });
        return true;
    }

    bool Connect(const std::string& url, const std::function<void(const Handle&)>& adopt,
                 std::string& error) override {
        websocketpp::lib::error_code code;
        auto connection = client_.get_connection(url, code);
        if (code || !connection) {
            error = code ? code.message() : std::string();
            return false;
        }
        // The owner gets the handle before the connection starts, so that a handler can't report
        // one that the owner doesn't know yet.
        adopt(connection->get_handle());
        client_.connect(connection);
        return true;
    }

    void Run() override { client_.run(); }
    void Stop() override { client_.stop(); }

    void After(std::chrono::milliseconds pause, std::function<void()> elapsed) override {
        // A timer that is cancelled comes back with an error code; elapsed is then dropped, not
        // run early.
        client_.set_timer(static_cast<long>(pause.count()),
                          [elapsed = std::move(elapsed)](const websocketpp::lib::error_code& code) {
                              if (!code) {
                                  elapsed();
                              }
                          });
    }

    // Closing a connection that has already ended only fills the ignored code; the overload
    // without it would throw.
    void Close(const Handle& handle) override {
        websocketpp::lib::error_code ignored;
        client_.close(handle, websocketpp::close::status::blank, "", ignored);
    }

protected:
    Client& Native() { return client_; }

private:
    Client client_;
    Handlers handlers_;
};
