// A plug-in module the black-box tests give VellixService: once initialised it offers test routes
// and a WebSocket open push through the service's own local-interface helpers, the way every
// service subsystem does. (The HTTP server drops them when it stops, before the module goes.)
// Its push route lets a test of a client send a push the service itself never sends.
#include <memory>
#include <stdexcept>

#include "common/http_component.h"
#include "common/http_message.h"
#include "vorn/application/application_base.h"
#include "vorn/component/http_server.h"
#include "vorn/module/module_base.h"

namespace {

using app::common::HttpRequestData;
using app::common::HttpResponseData;

void EchoRoute(const Vorn::Http::HttpRequest& request, Vorn::Http::HttpResponse& response) {
    HttpRequestData data;
    data.Parse(request);
    HttpResponseData reply;
    reply.SetCode("000000", data);
    if (!data.body.is_object()) {
        reply.code = "00000001";
        reply.message = "ilegal param";
    } else {
        reply.data = data.body;
    }
    app::common::WriteHttpResponse(reply, response);
    app::common::PushWebsocketMessage(app::common::ServiceConnections(), "/probe/echo", data.body,
                                      data.traceId);
}

// {"topic": "/name", "data": <any>} is pushed as that topic with that data to every client.
void PushRoute(const Vorn::Http::HttpRequest& request, Vorn::Http::HttpResponse& response) {
    HttpRequestData data;
    data.Parse(request);
    HttpResponseData reply;
    reply.SetCode("000000", data);
    const bool wellFormed = data.body.is_object() && data.body.contains("topic") &&
                            data.body["topic"].is_string() && data.body.contains("data");
    if (!wellFormed) {
        reply.code = "00000001";
        reply.message = "ilegal param";
    }
    app::common::WriteHttpResponse(reply, response);
    if (wellFormed) {
        app::common::PushWebsocketMessage(app::common::ServiceConnections(),
                                          data.body["topic"].get<std::string>(), data.body["data"],
                                          data.traceId);
    }
}

class ProbeModule : public Vorn::ModuleBase {
public:
    std::string Name() override { return "Probe"; }

    void Initialize() override {
        Vorn::Component::HttpServer* component = app::common::GetHttpServer();
        Vorn::Http::Server* server = component ? component->GetServer("") : nullptr;
        if (!server) {
            return;
        }
        server->AddHttpHandler("/api/v1/probe/echo", &EchoRoute, Vorn::Http::HttpMethod::Post);
        server->AddHttpHandler("/api/v1/probe/push", &PushRoute, Vorn::Http::HttpMethod::Post);
        server->AddHttpHandler(
            "/api/v1/probe/ping",
            [](const Vorn::Http::HttpRequest& request, Vorn::Http::HttpResponse& response) {
                HttpRequestData data;
                data.Parse(request);
                HttpResponseData reply;
                reply.SetCode("000000", data);
                app::common::WriteHttpResponse(reply, response);
            },
            Vorn::Http::HttpMethod::Get);
        server->AddHttpHandler(
            "/api/v1/probe/throw",
            [](const Vorn::Http::HttpRequest&, Vorn::Http::HttpResponse&) {
                throw std::runtime_error("probe failure");
            },
            Vorn::Http::HttpMethod::Get);
        server->AddWebsocketHandler(
            app::common::kWebsocketPath,
            [](std::shared_ptr<Vorn::Http::WebsocketConnection>) {
                app::common::PushWebsocketMessage(app::common::ServiceConnections(), "/probe/open",
                                                  {{"ready", true}}, "");
            },
            nullptr, nullptr, nullptr, nullptr);
    }
};

std::unique_ptr<ProbeModule> module;

}  // namespace

extern "C" __attribute__((visibility("default"))) Vorn::ModuleBase* ___InstantiateVornModule___(
    Vorn::ApplicationBase*) {
    module = std::make_unique<ProbeModule>();
    return module.get();
}

extern "C" __attribute__((visibility("default"))) void ___UninstantiateVornModule___() {
    module.reset();
}
