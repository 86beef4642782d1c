#pragma once

namespace Vorn {
namespace Component {
class HttpServer;
class SystemNotify;
}  // namespace Component
}  // namespace Vorn

namespace app {
namespace common {

// The outside components, found by subsystem name in the global application. Null when the
// application or the subsystem is missing, or the subsystem is of another type. The pointers
// stay valid while the application holds the subsystems (from Init to UnInit).
Vorn::Component::HttpServer* GetHttpServer();
Vorn::Component::SystemNotify* GetSystemNotify();

}  // namespace common
}  // namespace app
