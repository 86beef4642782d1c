/*
 * Finds the framework's HTTP server and notification components by a fixed subsystem name and a
 * checked cast. Nothing is cached, so each call sees the application as it is at that moment.
 */
#include "common/http_component.h"

#include <memory>
#include <string>

#include "vorn/application/global_application.h"
#include "vorn/component/http_server.h"
#include "vorn/component/system_notify.h"

namespace app {
namespace common {
namespace {

template <typename Component>
Component* FindComponent(const std::string& name) {
    Vorn::ApplicationBase* application = Vorn::GetGlobalApplication();
    if (!application) {
        return nullptr;
    }
    const std::shared_ptr<Vorn::Subsystem> subsystem = application->FindSubsystem(name);
    // A null subsystem casts to null, so a missing name needs no test.
    return dynamic_cast<Component*>(subsystem.get());
}

}  // namespace

Vorn::Component::HttpServer* GetHttpServer() {
    return FindComponent<Vorn::Component::HttpServer>("HttpServerSystem");
}

Vorn::Component::SystemNotify* GetSystemNotify() {
    return FindComponent<Vorn::Component::SystemNotify>("SystemNotifySystem");
}

}  // namespace common
}  // namespace app
