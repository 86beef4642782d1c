#include <nlohmann/json.hpp>

#include "common/http_component.h"
#include "common/http_message.h"
#include "common/pen_link_log.h"
#include "receiver/local_interface.h"
#include "upgrade/firmware/firmware_upgrade.h"
#include "vorn/component/http_server.h"

namespace app {
namespace upgrade {
namespace firmware {

void FirmwareUpgrade::RegisterRoute() {
    Vorn::Component::HttpServer* component = common::GetHttpServer();
    Vorn::Http::Server* server = component ? component->GetServer(std::string()) : nullptr;
    if (!server) {
        PEN_LINK_LOG(2) << "No HTTP server: the firmware upgrade cannot be asked for.";
        return;
    }
    std::weak_ptr<FirmwareUpgrade> self = weak_from_this();
    server->AddHttpHandler(
        "/api/v1/firmwareUpgrade",
        [self](const Vorn::Http::HttpRequest& request, Vorn::Http::HttpResponse& response) {
            common::HttpRequestData data;
            data.Parse(request);
            common::HttpResponseData reply;
            if (auto upgrade = self.lock()) {
                upgrade->OnFirmwareUpgrade(data, reply);
            }
            common::WriteHttpResponse(reply, response);
        },
        Vorn::Http::HttpMethod::Post);
}

void FirmwareUpgrade::OnFirmwareUpgrade(const common::HttpRequestData& request,
                                        common::HttpResponseData& reply) {
    std::string refusal;
    if (Upgrade(refusal)) {
        reply.SetCode("000000", request);
        return;
    }
    reply.SetCode("000010", request);
    reply.message = refusal;
}

void FirmwareUpgrade::PushFirmwareUpgradeState(int state) {
    const nlohmann::json data = {{"state", state}};
    PEN_LINK_LOG(1) << "Firmware upgrade state : " << data.dump();
    if (local_) {
        local_->Push("/firmwareUpgradeState", data.dump());
    }
}

void FirmwareUpgrade::PushFirmwareVersion(const FirmwareVersionChecker& result) {
    const nlohmann::json data = {{"latestVersion", result.targetVersionCode},
                                 {"localVersion", result.version},
                                 {"upgradeable", result.hasUpdate}};
    const std::string text = common::ToJsonText(data);
    PEN_LINK_LOG(1) << "Firmware version : " << text;
    if (local_) {
        local_->Push("/firmwareVersion", text);
    }
}

}  // namespace firmware
}  // namespace upgrade
}  // namespace app
