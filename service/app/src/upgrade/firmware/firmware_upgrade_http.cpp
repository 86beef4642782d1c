/*
 * Connects the upgrade to its local clients: a POST route asks for one, and pushes carry its
 * states and the version result. The reply says only whether the request was accepted, so later
 * progress reaches clients through the pushes.
 */
#include <nlohmann/json.hpp>

#include "common/http_message.h"
#include "common/http_route.h"
#include "common/pen_link_log.h"
#include "receiver/local_interface.h"
#include "upgrade/firmware/firmware_upgrade.h"
#include "vorn/component/http_server.h"

namespace app {
namespace upgrade {
namespace firmware {

void FirmwareUpgrade::RegisterRoute() {
    // Held weakly, so the route does not keep the object alive; once it is gone, the handler
    // leaves the reply as it was.
    std::weak_ptr<FirmwareUpgrade> self = weak_from_this();
    common::AddServiceRoute(
        "/api/v1/firmwareUpgrade", Vorn::Http::HttpMethod::Post,
        [self](const common::HttpRequestData& request, common::HttpResponseData& reply) {
            if (auto upgrade = self.lock()) {
                upgrade->OnFirmwareUpgrade(request, reply);
            }
        });
}

void FirmwareUpgrade::OnFirmwareUpgrade(const common::HttpRequestData& request,
                                        common::HttpResponseData& reply) {
    std::string refusal;
    if (Upgrade(refusal)) {
        // Success here does not mean that the download runs: if it fails to start, the reply is
        // the same and state 2 is pushed.
        reply.SetCode("000000", request);
        return;
    }
    reply.SetCode("000010", request);
    reply.message = refusal;
}

void FirmwareUpgrade::PushFirmwareUpgradeState(int state) {
    const nlohmann::json data = {{"state", state}};
    PEN_LINK_LOG(1) << "Firmware upgrade state : " << data.dump();
    // Without a switcher there is no local interface, and the state is only logged.
    if (local_) {
        local_->Push("/firmwareUpgradeState", data.dump());
    }
}

void FirmwareUpgrade::PushFirmwareVersion(const FirmwareVersionChecker& result) {
    const nlohmann::json data = {{"checkFailed", result.checkFailed},
                                 {"latestVersion", result.targetVersionCode},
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
