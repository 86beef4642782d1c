/*
 * Connects the service to its local clients over the HTTP server's WebSocket path: messages go out
 * to the open connections, and a callback runs when a new one opens. The server is looked up again
 * for each operation rather than kept, so a missing server only makes that operation do nothing.
 */
#include <nlohmann/json.hpp>

#include "common/http_component.h"
#include "common/http_message.h"
#include "common/pen_link_log.h"
#include "receiver/receiver_switcher.h"
#include "receiver/service_links.h"
#include "vorn/component/http_server.h"
#include "vorn/component/system_notify.h"

namespace app {
namespace receiver {

namespace {

class HttpLocalInterface : public LocalInterface {
public:
    explicit HttpLocalInterface(std::function<Vorn::Component::HttpServer*()> lookup)
        : lookup_(std::move(lookup)) {}

    void Push(const std::string& topic, const std::string& data) override {
        Vorn::Http::Server* server = DefaultServer();
        if (!server) {
            return;
        }
        // The data is parsed so that it arrives as a JSON value, not as quoted text; text that is
        // not JSON throws parse_error. The empty trace id makes each push get a new one.
        common::PushWebsocketMessage(server->GetWebsocketConnections(common::kWebsocketPath), topic,
                                     nlohmann::json::parse(data), std::string());
    }

    void AddOpenCallback(const std::function<void()>& callback) override {
        Vorn::Http::Server* server = DefaultServer();
        // The registration is not tried again later, so the HTTP server must exist before this
        // call.
        if (!server) {
            PEN_LINK_LOG(2) << "No HTTP server: clients are not told the pen's state.";
            return;
        }
        server->AddWebsocketHandler(
            common::kWebsocketPath,
            [callback](std::shared_ptr<Vorn::Http::WebsocketConnection>) { callback(); }, nullptr,
            nullptr, nullptr, nullptr);
    }

private:
    Vorn::Http::Server* DefaultServer() {
        Vorn::Component::HttpServer* http = lookup_();
        return http ? http->GetServer(std::string()) : nullptr;
    }

    std::function<Vorn::Component::HttpServer*()> lookup_;
};

}  // namespace

std::shared_ptr<LocalInterface> MakeHttpLocalInterface(
    std::function<Vorn::Component::HttpServer*()> lookup) {
    // Calling an empty std::function throws bad_function_call, so the global application's server
    // is the default.
    if (!lookup) {
        lookup = common::GetHttpServer;
    }
    return std::make_shared<HttpLocalInterface>(std::move(lookup));
}

Vorn::SystemNotify* FindSystemNotify() {
    Vorn::Component::SystemNotify* component = common::GetSystemNotify();
    return component ? component->GetNotify() : nullptr;
}

}  // namespace receiver
}  // namespace app
