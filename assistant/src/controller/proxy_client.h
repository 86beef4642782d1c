#pragma once

#include <json/value.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// What one ProxyClient connects to and how it trusts the service.
struct ProxyClientOptions {
    bool useTls = false;
    std::uint16_t port = 0;
    std::string path;
    // A PEM file of further trust anchors for "wss", beside the system's store (the project CA).
    std::string caFile;
    // The pause between two attempts of one opening.
    std::chrono::milliseconds retryPause{5000};
    // The longest Connect waits; zero takes ProxyClient::DefaultConnectLimit.
    std::chrono::milliseconds connectLimit{0};
};

// The WebSocket client of the service's push endpoint on 127.0.0.1. One object serves one
// opening: Connect once, then Disconnect (or destroy). Every push is parsed as JSON and handed to
// the message callback on the client's I/O thread; the client never sends data frames.
class ProxyClient {
public:
    using MessageCallback = std::function<void(const std::string& traceId, const std::string& topic,
                                               const Json::Value& data)>;
    using ClosedCallback = std::function<void()>;

    // Attempts of one opening: the first and this many retries.
    static constexpr int kMaxRetries = 5;

    explicit ProxyClient(ProxyClientOptions options);
    ~ProxyClient();
    ProxyClient(const ProxyClient&) = delete;
    ProxyClient& operator=(const ProxyClient&) = delete;

    // Set before Connect.
    void SetMessageCallback(MessageCallback callback);
    // Called on the I/O thread when an open connection closes, so that the owner can link again.
    void SetClosedCallback(ClosedCallback callback);

    // Opens the connection; true once it is open, false when every attempt failed, the wait ran
    // out or Disconnect ended it.
    bool Connect();
    // Stops the I/O, joins the I/O thread, then frees the endpoint; a waiting Connect returns
    // false. Safe to call more than once and from any thread but the I/O thread.
    void Disconnect();

    // Every attempt's own time-outs and the pauses between them, with room to spare.
    static std::chrono::milliseconds DefaultConnectLimit(std::chrono::milliseconds retryPause);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};
