#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vorn/component/http_server.h"

namespace app {
namespace button {

// Finds the local server the button subsystems register on and push through; null when there is
// none. Tests give a server of their own.
using ServerLookup = std::function<Vorn::Http::Server*()>;

// The HTTP server component's default server.
Vorn::Http::Server* DefaultServer();

// Pushes to every connection of "/VellixService" with a new trace id; nothing without a server.
void PushToClients(const ServerLookup& server, const std::string& topic,
                   const nlohmann::json& data);

// Pushes "/toastMessage" with "type" 1 and the message.
void PushToast(const ServerLookup& server, std::string_view message);

// Registers the on-open callback on "/VellixService" and POST routes; false without a server.
bool RegisterOpenCallback(const ServerLookup& server, std::function<void()> onOpen);
void RegisterPostRoute(const ServerLookup& server, const std::string& path,
                       Vorn::Http::HttpHandler handler);

// Reply codes shared by the button routes.
extern const char* const kIllegalParam;  // "ilegal param"

}  // namespace button
}  // namespace app
