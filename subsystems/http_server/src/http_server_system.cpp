/*
 * Runs the loopback HTTP server as a subsystem of the application. Initialize binds the port,
 * Start begins answering and publishes the discovery record, Stop withdraws the record and ends
 * serving, and Uninitialize destroys the server. Routes are added between Initialize and Start,
 * through the table that GetServer hands out. The state lock guards server_ where it is set, taken
 * away or looked up by GetServer.
 */
#include "vorn/http_server/http_server_system.h"

#include <algorithm>
#include <system_error>

#include "discovery_record.h"
#include "vorn/application/global_application.h"
#include "vorn/application/log_hook.h"
#include "vorn/config/configuration.h"
#include "vorn/foundation/exception.h"
#include "vorn/http_server/local_server.h"

namespace Vorn {
namespace {

Http::ServerSettings SettingsFrom(const Configuration& configuration) {
    Http::ServerSettings settings;
    const int port = configuration.GetInt("httpserver.h1.port", 0);
    // An unusable port such as -1 or 70000 becomes 0, for which the system picks a free port at
    // bind.
    settings.port = port > 0 && port <= 0xFFFF ? static_cast<std::uint16_t>(port) : 0;
    const int bodyLimit = configuration.GetInt("httpserver.h1.bodylimit", 0);
    if (bodyLimit > 0) {
        settings.bodyLimit = static_cast<std::size_t>(bodyLimit);
    }
    const int timeout = configuration.GetInt("httpserver.h1.timeout", 0);
    if (timeout > 0) {
        settings.readTimeout = std::chrono::milliseconds(timeout);
    }
    // Unset gives 2 threads; 0 is raised to 1 and 40 lowered to 16.
    settings.threads = std::clamp(configuration.GetInt("httpserver.h1.threads", 2), 1, 16);
    const int windDown = configuration.GetInt("httpserver.h1.winddown", 0);
    if (windDown > 0) {
        settings.windDown = std::chrono::milliseconds(windDown);
    }
    return settings;
}

}  // namespace

HttpServerSystem::HttpServerSystem() = default;

HttpServerSystem::~HttpServerSystem() = default;

const char* HttpServerSystem::Name() const {
    return "HttpServerSystem";
}

// Only the empty name finds the server. The lock covers the lookup alone, so the pointer must not
// be used after Uninitialize.
Http::Server* HttpServerSystem::GetServer(const std::string& name) {
    auto lock = LockState();
    if (!name.empty() || !server_) {
        return nullptr;
    }
    return &server_->GetServer();
}

bool HttpServerSystem::Initialize(Configuration& configuration) {
    node_ = configuration.GetString("httpserver.h1.node", "");
    auto server = std::make_unique<Http::LocalServer>(SettingsFrom(configuration));
    // The program's stop begins long before this subsystem's own: its parts stop first, while
    // requests would still reach them.
    server->RefuseRequestsWhile(&GlobalApplicationStopping);
    try {
        server->Listen();  // answered from Start on, once Init has added the routes and paths
    } catch (const FrameworkException& error) {
        VORN_HOOK_LOG("Vorn::HttpServerSystem::Initialize", LogError) << error.what();
        return false;
    }
    VORN_HOOK_LOG("Vorn::HttpServerSystem::Initialize", LogInfo)
        << "listening on 127.0.0.1:" << server->GetPort();
    auto lock = LockState();
    // Stored only once Listen has succeeded: after a failure server_ stays null, and Start does
    // nothing.
    server_ = std::move(server);
    SetActive(true);
    return true;
}

void HttpServerSystem::Start() {
    if (!server_) {
        return;
    }
    try {
        server_->Serve();
    } catch (const std::system_error& error) {
        VORN_HOOK_LOG("Vorn::HttpServerSystem::Start", LogError)
            << "cannot start serving: " << error.what();
        return;
    }
    if (!node_.empty()) {
        // Published after Serve, so a program that finds the record gets answers. GetPort gives
        // the port really bound, even when 0 was configured.
        record_ = Http::DiscoveryRecord::Publish(node_, server_->GetPort(), false);
    }
}

void HttpServerSystem::Stop() {
    SetActive(false);
    record_.reset();
    if (server_) {
        server_->Stop();
    }
}

void HttpServerSystem::Uninitialize() {
    record_.reset();
    std::unique_ptr<Http::LocalServer> server;
    {
        auto lock = LockState();
        server = std::move(server_);
    }
    // Destroyed outside the lock: the destructor may have to join the server's threads, and a
    // handler waiting in GetServer for that lock would never finish.
    server.reset();
}

}  // namespace Vorn
