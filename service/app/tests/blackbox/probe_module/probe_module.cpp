// A plug-in module the black-box tests give VellixService: once initialised it offers test routes
// and a WebSocket open push through the service's own local-interface helpers, the way every
// service subsystem does. (The HTTP server drops them when it stops, before the module goes.)
// Its push route lets a test of a client send a push the service itself never sends; its wedge
// route leaves a thread stuck in the open of a FIFO that the module's stop waits for, as a worker
// stuck in a user's file would; its slow route takes as long as it is told to answer.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "common/http_component.h"
#include "common/http_message.h"
#include "common/http_route.h"
#include "vorn/application/application_base.h"
#include "vorn/component/http_server.h"
#include "vorn/module/module_base.h"
#include "vorn/thread/thread_name.h"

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

    // Waits for the wedged thread, which ends only when someone opens the FIFO for writing.
    void Stop() override {
        std::thread wedged;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            wedged = std::move(wedged_);
        }
        if (wedged.joinable()) {
            wedged.join();
        }
    }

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
        // {"ms": N, "mark": "/path"}: makes the file at the path, then answers N ms later.
        app::common::AddServiceRoute(
            "/api/v1/probe/slow", Vorn::Http::HttpMethod::Post,
            [](const HttpRequestData& data, HttpResponseData& reply) {
                reply.SetCode("000000", data);
                if (data.body.is_object() && data.body.value("mark", "") != "") {
                    std::ofstream(data.body["mark"].get<std::string>()) << "";
                }
                const int ms = data.body.is_object() ? data.body.value("ms", 0) : 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            });
        // {"fifo": "/path"}: a thread opens that FIFO for reading (once), and blocks there.
        server->AddHttpHandler(
            "/api/v1/probe/wedge",
            [this](const Vorn::Http::HttpRequest& request, Vorn::Http::HttpResponse& response) {
                HttpRequestData data;
                data.Parse(request);
                HttpResponseData reply;
                reply.SetCode("000000", data);
                std::lock_guard<std::mutex> lock(mutex_);
                if (data.body.is_object() && data.body.contains("fifo") &&
                    data.body["fifo"].is_string() && !wedged_.joinable()) {
                    wedged_ = std::thread([path = data.body["fifo"].get<std::string>()] {
                        Vorn::SetCurrentThreadName("ProbeWedge");
                        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
                        if (fd >= 0) {
                            close(fd);
                        }
                    });
                } else {
                    reply.code = "00000001";
                    reply.message = "ilegal param";
                }
                app::common::WriteHttpResponse(reply, response);
            },
            Vorn::Http::HttpMethod::Post);
        server->AddWebsocketHandler(
            app::common::kWebsocketPath,
            [](std::shared_ptr<Vorn::Http::WebsocketConnection>) {
                app::common::PushWebsocketMessage(app::common::ServiceConnections(), "/probe/open",
                                                  {{"ready", true}}, "");
            },
            nullptr, nullptr, nullptr, nullptr);
    }

private:
    std::mutex mutex_;
    std::thread wedged_;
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
