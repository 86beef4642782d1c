#pragma once

#include <memory>
#include <string_view>

#include "button/button_routes.h"
#include "vorn/subsystem/subsystem.h"

namespace libs {
namespace button {
class ButtonService;
}
}  // namespace libs

// Connects the annotation function with the user-interface program: the brush is set through
// "/api/v1/setBrush", pushed as "/brush" to each new client and after the pen changed the colour,
// and the function's messages are pushed as "/toastMessage".
class Annotation : public Vorn::Subsystem {
public:
    explicit Annotation(std::shared_ptr<libs::button::ButtonService> buttons,
                        app::button::ServerLookup server = app::button::DefaultServer);

    void PushBrush();
    void PushToastMessage(std::string_view message);
    void OnSetBrush(const Vorn::Http::HttpRequest& request, Vorn::Http::HttpResponse& response);
    void OnWebsocketOpen() { PushBrush(); }

protected:
    bool Initialize(Vorn::Configuration& configuration) override;
    void Uninitialize() override {}

private:
    void RegisterHttpHandlers();

    std::shared_ptr<libs::button::ButtonService> buttons_;
    app::button::ServerLookup server_;
};
