/*
 * Registers routes on the default HTTP server and wraps each handler in the same steps, so that a
 * handler sees only parsed data and a reply to fill.
 */
#include "common/http_route.h"

#include "common/http_component.h"
#include "common/http_message.h"
#include "vorn/application/log_hook.h"
#include "vorn/component/http_server.h"

namespace app {
namespace common {

bool AddServiceRoute(const std::string& path, int method, RouteHandler handler) {
    Vorn::Component::HttpServer* component = GetHttpServer();
    Vorn::Http::Server* server = component ? component->GetServer(std::string()) : nullptr;
    if (!server) {
        VORN_HOOK_LOG("app::common::AddServiceRoute", 2)
            << "No HTTP server: the route " << path << " is not offered.";
        return false;
    }
    server->AddHttpHandler(
        path,
        [handler](const Vorn::Http::HttpRequest& request, Vorn::Http::HttpResponse& response) {
            HttpRequestData data;
            data.Parse(request);
            HttpResponseData reply;
            handler(data, reply);
            WriteHttpResponse(reply, response);
        },
        method);
    return true;
}

}  // namespace common
}  // namespace app
