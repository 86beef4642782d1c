#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Vorn {
namespace Http {
class HttpRequest;
class HttpResponse;
class WebsocketConnection;
}  // namespace Http
}  // namespace Vorn

namespace app {
namespace common {

// The service's only WebSocket path, on the default server.
extern const char* const kWebsocketPath;

// Request bodies that nest arrays and objects deeper than this are refused unread, as the
// framework's JSON configuration refuses deeper files: copying or writing such a value back
// would exhaust the stack of the thread that serves the request.
extern const std::size_t kDeepestBodyNesting;

using Connections = std::vector<std::shared_ptr<Vorn::Http::WebsocketConnection>>;

// A new trace id: a new GUID as 32 upper-case hexadecimal digits.
std::string NewTraceId();

// JSON text as the service writes it: compact, object members in ascending name order, UTF-8,
// invalid UTF-8 replaced by U+FFFD.
std::string ToJsonText(const nlohmann::json& value);

// What a route reads of its request.
struct HttpRequestData {
    std::string traceId;
    nlohmann::json body;  // null when the request body is empty

    // Takes the trace id from "x-auth-traceid" (a new one when absent or empty) and parses a
    // non-empty body; a body that is not JSON throws nlohmann::json::parse_error. A body nested
    // deeper than kDeepestBodyNesting, or holding a number beyond every numeric type (a
    // 5,000-digit integer, 1e999999), is logged and left null, so that the route answers it as a
    // body that is not an object.
    void Parse(const Vorn::Http::HttpRequest& request);
};

// What a route replies: the body {"code","data","message"}.
struct HttpResponseData {
    std::string traceId;
    std::string code;
    std::string message;
    nlohmann::json data;

    // Starts a reply: the code, an empty message, null data, the request's trace id.
    void SetCode(const std::string& replyCode, const HttpRequestData& request);
};

// Writes the reply: its body, "Content-Type" "application/json;charset=UTF-8", "x-auth-traceid",
// status 200 (errors are told by code and message only, whatever the request held).
void WriteHttpResponse(const HttpResponseData& reply, Vorn::Http::HttpResponse& response);

// Sends {"data","traceId","url"} to each connection; an empty trace id gets a new one.
void PushWebsocketMessage(const Connections& connections, const std::string& topic,
                          const nlohmann::json& data, const std::string& traceId);

// Sends the text to each connection in list order and logs it once; nothing for an empty list.
void WebsocketInterfaceSendText(const Connections& connections, const std::string& text);

// The connections open on the service's path at this moment; empty without an HTTP server.
Connections ServiceConnections();

}  // namespace common
}  // namespace app
