#pragma once

#include <functional>
#include <string>

namespace app {
namespace common {

struct HttpRequestData;
struct HttpResponseData;

using RouteHandler = std::function<void(const HttpRequestData&, HttpResponseData&)>;

// Registers a route on the default server: the request is parsed (HttpRequestData::Parse), the
// handler fills the reply and the reply is written. False, logged, when there is no server.
bool AddServiceRoute(const std::string& path, int method, RouteHandler handler);

}  // namespace common
}  // namespace app
