#pragma once

#include <memory>
#include <string>

#include "libs/upgrade/update_server.h"
#include "vorn/subsystem/subsystem.h"

namespace libs::upgrade {
class UpgradeManager;
class VersionInfo;
}  // namespace libs::upgrade

namespace app {
namespace common {
struct HttpRequestData;
struct HttpResponseData;
}  // namespace common
namespace receiver {
class LocalInterface;
}
}  // namespace app

// Offers the service program's own upgrade on the local interface: the installed and the latest
// version ("/api/v1/upgradeVersion", "/upgradeVersion"), the upgrade itself ("/api/v1/upgrade")
// and its result ("/upgradeState"). A client that connects makes it ask the update server.
class UpgradeApp : public Vorn::Subsystem, public std::enable_shared_from_this<UpgradeApp> {
public:
    // The upgrade manager and version information that Initialize creates; tests give their own.
    struct Parts {
        std::shared_ptr<libs::upgrade::UpgradeManager> manager;
        std::shared_ptr<libs::upgrade::VersionInfo> versionInfo;
    };

    explicit UpgradeApp(std::shared_ptr<app::receiver::LocalInterface> local, Parts parts = {});
    ~UpgradeApp() override;

    const char* Name() const override { return "UpgradeApp"; }

    // A client opened the WebSocket path.
    void CheckUpgradeVersion();
    void OnGetUpgradeVersion(const app::common::HttpRequestData& request,
                             app::common::HttpResponseData& reply);
    void OnUpgrade(const app::common::HttpRequestData& request,
                   app::common::HttpResponseData& reply);

protected:
    bool Initialize(Vorn::Configuration& configuration) override;
    void Uninitialize() override {}

private:
    void PushUpgradeState(int state);
    void PushUpgradeVersion();

    std::shared_ptr<app::receiver::LocalInterface> local_;
    Parts parts_;
    libs::upgrade::UpdateServer server_;
};
