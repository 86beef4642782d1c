#pragma once

#include <string>

#include "deployment_settings.h"
#include "vorn/application/server_application.h"

// The VellixService application: fixes the service's framework settings, its run-mode dependent
// settings and the update folder, and builds the service's subsystems during Init.
class ServerApp : public Vorn::ServerApplication {
public:
    ServerApp();
    ~ServerApp() override;

    void BeforeLoadConfig() override;
    void AfterLoadConfig() override;
    void AfterLoadSystem() override;
    // Ends the run when the local interface could not start (see the source).
    void BeforeInitInternalSubSystem() override;
    void AfterLoadModule() override;
    // Starts following the desktop with the desktop helper.
    void AfterStartModule() override;
    void BeforeStopModule() override;
    void AfterStopSubSystem() override;

    // Stores as `update.source` the folder "<name>_<version>" beside the program's folder.
    void SetUpdateSource();
};

namespace app {

// The parent of a folder path joined with `child`: "/A/B" and "/A/B/N" give "/A/N" and "/A/B/N";
// a root keeps its text.
std::string SiblingFolder(const std::string& folder, const std::string& child);

// The deployment settings file beside the program.
constexpr const char* kDeploymentFileName = "deployment.ini";

// A CA file that HTTPS trusts besides the system's.
constexpr const char* kHttpCaFileKey = "HTTP.CAFILE";

// Sets the update server, its key and the additional CA file of the deployment file on `defaults`
// (a layer that the service's own configuration files are asked before), then hands the CA file
// that `configuration` gives to the HTTP client.
void SetHttpSettings(const DeploymentSettings& deployment, Vorn::Configuration& defaults,
                     const Vorn::Configuration& configuration);

}  // namespace app
