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

// Connects the QX2 pen's function-key functions (laser cursor, magnifier and spotlight) and the
// application launch with the user-interface program: their events become pushes, a function is
// selected through "/api/v1/switchFunction", and the function key is turned on or off through
// "/api/v1/setFunctionKey" (kept in FUNCTION.KEY_ENTRY and applied when a client connects).
class FunctionSwitcher : public Vorn::Subsystem {
public:
    static constexpr const char* kEntryKey = "FUNCTION.KEY_ENTRY";

    // `settings` holds FUNCTION.KEY_ENTRY; by default the data folder's configuration layer.
    explicit FunctionSwitcher(std::shared_ptr<libs::button::ButtonService> buttons,
                              app::button::ServerLookup server = app::button::DefaultServer,
                              std::shared_ptr<Vorn::Configuration> settings = nullptr);

    void PushCursor(bool show);
    void PushFunctionKeyEntry();
    void PushOpenNotice();
    void PushFunctionKeySwitch(int index);
    void PushFunctionKeyState(int index, bool on);
    void PushToastMessage(std::string_view message);
    void SetFunctionKeyEnabled(bool enabled);

    void OnSwitchFunction(const Vorn::Http::HttpRequest& request,
                          Vorn::Http::HttpResponse& response);
    void OnSetFunctionKey(const Vorn::Http::HttpRequest& request,
                          Vorn::Http::HttpResponse& response);
    void OnWebsocketOpen() { PushFunctionKeyEntry(); }

protected:
    bool Initialize(Vorn::Configuration& configuration) override;
    // Switches the laser cursor off for good: the user's cursors come back before the service
    // ends. A running magnifier or spotlight plug-in is ended when the magnifier function goes.
    void Stop() override;
    void Uninitialize() override {}

private:
    void RegisterHttpHandlers();
    std::shared_ptr<Vorn::Configuration> Settings() const;

    std::shared_ptr<libs::button::ButtonService> buttons_;
    app::button::ServerLookup server_;
    std::shared_ptr<Vorn::Configuration> settings_;
};
