/*
 * Gives the button subsystems one way to register on the local HTTP server and to push to its
 * websocket clients. The push and registration functions look the server up anew on each call and
 * do nothing when the lookup is empty or finds none. Pushes go to the same websocket path that the
 * open callback is registered on.
 */
#include "button/button_routes.h"

#include "common/http_component.h"
#include "common/http_message.h"

namespace app {
namespace button {

const char* const kIllegalParam = "ilegal param";

Vorn::Http::Server* DefaultServer() {
    Vorn::Component::HttpServer* component = common::GetHttpServer();
    return component ? component->GetServer(std::string()) : nullptr;
}

void PushToClients(const ServerLookup& server, const std::string& topic,
                   const nlohmann::json& data) {
    Vorn::Http::Server* found = server ? server() : nullptr;
    if (found) {
        common::PushWebsocketMessage(found->GetWebsocketConnections(common::kWebsocketPath), topic,
                                     data, std::string());
    }
}

void PushToast(const ServerLookup& server, std::string_view message) {
    PushToClients(server, "/toastMessage", {{"type", 1}, {"message", std::string(message)}});
}

bool RegisterOpenCallback(const ServerLookup& server, std::function<void()> onOpen) {
    Vorn::Http::Server* found = server ? server() : nullptr;
    if (!found) {
        return false;
    }
    // The handler keeps its own copy of onOpen and drops the connection it is given, so the
    // callback cannot tell which client opened.
    found->AddWebsocketHandler(
        common::kWebsocketPath,
        [onOpen](std::shared_ptr<Vorn::Http::WebsocketConnection>) { onOpen(); }, nullptr, nullptr,
        nullptr, nullptr);
    return true;
}

void RegisterPostRoute(const ServerLookup& server, const std::string& path,
                       Vorn::Http::HttpHandler handler) {
    if (Vorn::Http::Server* found = server ? server() : nullptr) {
        found->AddHttpHandler(path, std::move(handler), Vorn::Http::HttpMethod::Post);
    }
}

}  // namespace button
}  // namespace app
