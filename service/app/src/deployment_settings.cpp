/*
 * Reads the deployment's INI file into a plain structure of texts and builds the crash-report
 * address from three of them. Load checks no value, so whoever uses one must expect it to be
 * empty.
 */
#include "deployment_settings.h"

#include "vorn/config/ini_file_configuration.h"

namespace app {
namespace {

// Keys are addressed as section, dot, name: for "dev" the first one read is
// "dev.speechServerHost".
SpeechEndpoints EndpointsOf(const Vorn::Configuration& file, const std::string& section) {
    SpeechEndpoints endpoints;
    endpoints.speechServerHost = file.GetString(section + ".speechServerHost", "");
    endpoints.messageQueueHost = file.GetString(section + ".messageQueueHost", "");
    endpoints.applicationId = file.GetString(section + ".applicationId", "");
    return endpoints;
}

}  // namespace

DeploymentSettings DeploymentSettings::Load(const std::string& path) {
    const Vorn::IniFileConfiguration file(path, false);
    DeploymentSettings settings;
    settings.dev = EndpointsOf(file, "dev");
    settings.test = EndpointsOf(file, "test");
    settings.production = EndpointsOf(file, "production");
    settings.crashReportHost = file.GetString("crash.host", "");
    settings.crashReportKey = file.GetString("crash.key", "");
    settings.crashReportProject = file.GetString("crash.project", "");
    settings.updateServerHost = file.GetString("update.host", "");
    settings.updateAppKey = file.GetString("update.appKey", "");
    settings.httpCaFile = file.GetString("http.caFile", "");
    return settings;
}

std::string DeploymentSettings::CrashReportDsn() const {
    return "https://" + crashReportKey + "@" + crashReportHost + "/" + crashReportProject;
}

}  // namespace app
