#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "libs/upgrade/background_task.h"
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
// and its result ("/upgradeState"). A client that connects makes it ask the update server, in the
// background: the server's threads never wait for the update server.
class UpgradeApp : public Vorn::Subsystem, public std::enable_shared_from_this<UpgradeApp> {
public:
    // The upgrade manager and version information that Initialize creates, and where the version
    // check runs (the framework's thread pool); tests give their own.
    struct Parts {
        std::shared_ptr<libs::upgrade::UpgradeManager> manager;
        std::shared_ptr<libs::upgrade::VersionInfo> versionInfo;
        libs::upgrade::PostTask post;
    };

    explicit UpgradeApp(std::shared_ptr<app::receiver::LocalInterface> local, Parts parts = {});
    ~UpgradeApp() override;

    const char* Name() const override { return "UpgradeApp"; }

    // A client opened the WebSocket path: starts a version check and returns at once. The check's
    // result goes to every client when it lands, so a client that connects while one runs starts
    // no other and hears that one's result.
    void CheckUpgradeVersion();
    void OnGetUpgradeVersion(const app::common::HttpRequestData& request,
                             app::common::HttpResponseData& reply);
    void OnUpgrade(const app::common::HttpRequestData& request,
                   app::common::HttpResponseData& reply);

protected:
    bool Initialize(Vorn::Configuration& configuration) override;
    void Uninitialize() override {}

private:
    // Marks a version check as under way; false when one already is.
    bool BeginCheck();
    void EndCheck();
    // Hands the check to the worker; false when it was not taken.
    bool PostVersionCheck();
    // On the worker: asks the update server, then tells every client.
    void RunVersionCheck();
    // The failure of the last upgrade when there is one, else the versions.
    void PushCheckResult();
    void PushUpgradeState(int state);
    void PushUpgradeVersion();

    std::shared_ptr<app::receiver::LocalInterface> local_;
    Parts parts_;
    libs::upgrade::UpdateServer server_;
    std::mutex checkMutex_;
    bool checking_ = false;  // a version check is under way
};
