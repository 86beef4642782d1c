#pragma once

#include <memory>
#include <string>

#include "vorn/component/http_server.h"
#include "vorn/subsystem/dynamic_subsystem.h"

namespace Vorn {

namespace Http {
class DiscoveryRecord;
class LocalServer;
}  // namespace Http

// The subsystem "HttpServerSystem": one local server on 127.0.0.1 (the default server, named ""),
// configured from
//   httpserver.h1.port       port to listen on; 0 or absent: one the system picks
//   httpserver.h1.node       node name of the discovery record; absent or empty: none is written
//   httpserver.h1.bodylimit  largest request body in bytes (1 MiB)
//   httpserver.h1.timeout    milliseconds a client may take to send a request (30000)
//   httpserver.h1.threads    threads serving the connections (2)
//   httpserver.h1.winddown   milliseconds Stop lets running handlers finish (5000)
// Initialize binds the port, so that the port is known and routes can be added; connections made
// before Start wait, unanswered, in the system's queue. Start answers them with every route and
// WebSocket path that the program's Init added, and writes the discovery record. Once the
// program is asked to stop, new requests are answered 503 (the program's other parts stop before
// this subsystem does); Stop removes the record and closes every connection.
// HttpServerSystem_vsystem.so
// delivers it to the dynamic subsystem loader.
class HttpServerSystem : public DynamicSubsystem, public Component::HttpServer {
public:
    HttpServerSystem();
    ~HttpServerSystem() override;

    const char* Name() const override;
    Http::Server* GetServer(const std::string& name) override;

protected:
    bool Initialize(Configuration& configuration) override;
    void Uninitialize() override;
    void Start() override;
    void Stop() override;

private:
    std::unique_ptr<Http::LocalServer> server_;
    std::unique_ptr<Http::DiscoveryRecord> record_;
    std::string node_;
};

}  // namespace Vorn
