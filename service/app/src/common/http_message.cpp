/*
 * Turns an HTTP request into a trace id and a JSON body, writes a route's reply as JSON, and sends
 * JSON messages over WebSocket connections. The trace id travels from the request through SetCode
 * into the reply's header. Both the replies and the pushed messages become text through
 * ToJsonText.
 */
#include "common/http_message.h"

#include "common/http_component.h"
#include "libs/common/json_text/json_nesting.h"
#include "vorn/application/log_hook.h"
#include "vorn/component/http_server.h"
#include "vorn/string/guid.h"

namespace app {
namespace common {

const char* const kWebsocketPath = "/VellixService";
const std::size_t kDeepestBodyNesting = libs::common::json_text::kDeepestNesting;

std::string NewTraceId() {
    return Vorn::Guid::Create().ToString("", true);
}

std::string ToJsonText(const nlohmann::json& value) {
    // The library's default handler throws on invalid UTF-8; with replace, one bad byte in a text
    // does not cost the whole reply.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void HttpRequestData::Parse(const Vorn::Http::HttpRequest& request) {
    traceId = request.GetHeader("x-auth-traceid");
    if (traceId.empty()) {
        traceId = NewTraceId();
    }
    const std::string& text = request.GetBody();
    // Must come before the parse, so that a value too deep to copy or write is never built.
    if (libs::common::json_text::NestsDeeperThan(text, kDeepestBodyNesting)) {
        VORN_HOOK_LOG("app::common::HttpRequestData::Parse", Vorn::LogFailure)
            << "request body of " << request.GetPath() << " nested deeper than "
            << kDeepestBodyNesting << " levels: refused";
        body = nullptr;
        return;
    }
    // The parser throws parse_error on an empty text, so a request without a body is settled here.
    if (text.empty()) {
        body = nullptr;
        return;
    }
    try {
        body = nlohmann::json::parse(text);
    } catch (const nlohmann::json::out_of_range&) {
        // Valid JSON that no value of the service can hold: the route answers it as it answers a
        // body that is not an object. The library's text would quote the whole number.
        VORN_HOOK_LOG("app::common::HttpRequestData::Parse", Vorn::LogFailure)
            << "request body of " << request.GetPath() << " holds a number that does not fit: "
            << "refused";
        body = nullptr;
    }
}

// Call this before filling the reply: it wipes any message and data set earlier.
void HttpResponseData::SetCode(const std::string& replyCode, const HttpRequestData& request) {
    code = replyCode;
    message.clear();
    data = nullptr;
    traceId = request.traceId;
}

void WriteHttpResponse(const HttpResponseData& reply, Vorn::Http::HttpResponse& response) {
    nlohmann::json body = nlohmann::json::object();
    body["code"] = reply.code;
    body["message"] = reply.message;
    body["data"] = reply.data;
    response.SetBody(ToJsonText(body));
    response.SetHeader("Content-Type", "application/json;charset=UTF-8");
    response.SetHeader("x-auth-traceid", reply.traceId);
    response.SetStatus(200);
}

void PushWebsocketMessage(const Connections& connections, const std::string& topic,
                          const nlohmann::json& data, const std::string& traceId) {
    nlohmann::json message = nlohmann::json::object();
    message["url"] = topic;
    message["data"] = data;
    // A push that answers no request passes an empty id and still goes out with one that can be
    // traced.
    message["traceId"] = traceId.empty() ? NewTraceId() : traceId;
    WebsocketInterfaceSendText(connections, ToJsonText(message));
}

void WebsocketInterfaceSendText(const Connections& connections, const std::string& text) {
    // This return also guards the log record below, since front() on an empty list is undefined.
    if (connections.empty()) {
        return;
    }
    for (const auto& connection : connections) {
        connection->SendText(text);
    }
    VORN_HOOK_LOG("app::common::WebsocketInterfaceSendText", Vorn::LogInfo)
        << "send " << connections.front()->GetName() << ":" << text;
}

Connections ServiceConnections() {
    Vorn::Component::HttpServer* component = GetHttpServer();
    // The empty name selects the default server, the one AddServiceRoute registers on.
    Vorn::Http::Server* server = component ? component->GetServer("") : nullptr;
    return server ? server->GetWebsocketConnections(kWebsocketPath) : Connections();
}

}  // namespace common
}  // namespace app
