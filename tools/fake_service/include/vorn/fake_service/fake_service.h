#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vorn/rpc/auto_discover.h"

namespace Vorn::Testing {

// One HTTP request the fake service received.
struct FakeRequest {
    std::string method;
    std::string path;
    std::string body;
    std::map<std::string, std::string> headers;
};

// The certificate and key a TLS fake service presents.
struct FakeServiceTls {
    std::string certificateFile;
    std::string keyFile;
};

// A stand-in for VellixService's local interface, in the test's own process: a WebSocket server
// on 127.0.0.1 (plain, or TLS when given a certificate) that accepts the path "/VellixService",
// answers every other HTTP request as a route (recording it), pushes on command and publishes its
// discovery record. Its I/O runs on a thread of its own.
class FakeService {
public:
    static constexpr const char* kNode = "VellixService";

    // Listens on a free port; throws std::runtime_error when it cannot.
    explicit FakeService(const FakeServiceTls* tls = nullptr);
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    std::uint16_t Port() const;
    // Writes the record of the node for this process and port with the protocol.
    bool Publish(Rpc::Protocol protocol) const;

    // Sends the text as one text message to every open WebSocket connection.
    void PushText(const std::string& text);
    // Pushes {"data":<dataJson>,"traceId":"fake-trace","url":topic}.
    void Push(const std::string& topic, const std::string& dataJson);
    // Closes every open WebSocket connection normally; the server keeps listening.
    void CloseConnections();
    // WebSocket connections open now, and opened since the start.
    int OpenConnections() const;
    int ConnectionsOpened() const;

    // The answer to a route (default: status 200 with {"code":"000000","data":{},"message":""}).
    void Route(const std::string& path, int status, const std::string& body);
    // Requests to the route get no answer while the service runs.
    void StallRoute(const std::string& path);
    std::vector<FakeRequest> Requests() const;

    class Server;

private:
    std::unique_ptr<Server> server_;
};

}  // namespace Vorn::Testing
