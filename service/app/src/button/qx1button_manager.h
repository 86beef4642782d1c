#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "button/button_routes.h"
#include "libs/common/object/object.h"
#include "libs/common/receiver/typed_receivers.h"
#include "vorn/subsystem/subsystem.h"

class ConfigManager;
struct PressConfig;
namespace app {
namespace common {
struct HttpResponseData;
}  // namespace common
}  // namespace app
namespace libs {
namespace button {
class ButtonService;
}
}  // namespace libs

// Owns the QX1 pen's button configuration: loads button_config.json, hands the chosen functions
// and application paths to the button service, offers the "/api/v1/buttonFunction/..." routes,
// and pushes the choices as "/qx1/buttonFunction/list" when they change, when a client connects
// and when a QX1 pen connects. The routes, the on-open callback and the pen thread are serialised.
class QX1ButtonManager : public Vorn::Subsystem {
public:
    // Reply codes beyond "00000002" (not an object) and "00000003" (unknown press name).
    static constexpr const char* kIndexOutOfRange = "00000004";
    static constexpr const char* kPathRefused = "00000005";
    static constexpr const char* kSaveFailed = "00000006";

    explicit QX1ButtonManager(std::shared_ptr<libs::button::ButtonService> buttons,
                              app::button::ServerLookup server = app::button::DefaultServer);
    ~QX1ButtonManager() override;

    // For registration with the switcher.
    std::weak_ptr<libs::common::receiver::ReceiverPen> GetReceiver() const { return receiver_; }

    // APPDATA (derived when not set)/VellixService/button_config.json, else ./button_config.json.
    static std::string ConfigPath();

    void OnRecvData(const std::shared_ptr<libs::common::object::Object>& object);
    void NotifyConfigChanged();
    void OnButtonFunctionSwitch(const Vorn::Http::HttpRequest& request,
                                Vorn::Http::HttpResponse& response);
    void OnButtonFunctionPath(const Vorn::Http::HttpRequest& request,
                              Vorn::Http::HttpResponse& response);
    void OnButtonFunctionUpdate(const Vorn::Http::HttpRequest& request,
                                Vorn::Http::HttpResponse& response);
    void OnWebsocketOpen() { NotifyConfigChanged(); }

    // The list of one press as pushed.
    static nlohmann::json BuildFunctionList(const nlohmann::json& press);

protected:
    bool Initialize(Vorn::Configuration& configuration) override;
    void Uninitialize() override {}

private:
    struct Request;
    void Change(const Vorn::Http::HttpRequest& request, Vorn::Http::HttpResponse& response,
                bool withPath);
    void ApplyChangeLocked(const nlohmann::json& body, bool withPath,
                           std::optional<std::uint32_t> sender,
                           app::common::HttpResponseData& reply);
    PressConfig* PressNamed(const std::string& name);
    // Why the path cannot be kept, as the application function answers for the request's sender
    // (FunctionApplication::RefusePath).
    std::string RefusePath(const std::string& path, std::optional<std::uint32_t> sender) const;
    void NotifyLocked();
    void ApplyAppPath();
    void ApplyPressFunctions();
    int FunctionNumber(const std::string& option) const;
    void RegisterHttpHandlers();

    std::shared_ptr<libs::common::receiver::ReceiverPen> receiver_;
    std::mutex mutex_;  // guards config_
    std::unique_ptr<ConfigManager> config_;
    std::shared_ptr<libs::button::ButtonService> buttons_;
    app::button::ServerLookup server_;
    std::map<std::string, int> functions_;
};
