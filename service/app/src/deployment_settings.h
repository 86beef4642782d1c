#pragma once

#include <string>

namespace app {

// Where one environment's speech service and message queue are.
struct SpeechEndpoints {
    std::string speechServerHost;  // host of the speech server's HTTPS feedback endpoint
    std::string messageQueueHost;  // host of the message queue
    std::string applicationId;     // 32 lower-case hexadecimal digits
};

// The values that differ between deployments and are not compiled in. They come from the INI file
// "deployment.ini" shipped beside the program:
//   [dev] / [test] / [production]   speechServerHost, messageQueueHost, applicationId
//   [crash]                         host, key, project
//   [update]                        host, appKey
//   [http]                          caFile
// A missing file or key gives empty texts.
struct DeploymentSettings {
    SpeechEndpoints dev;
    SpeechEndpoints test;
    SpeechEndpoints production;
    std::string crashReportHost;
    std::string crashReportKey;  // 32 lower-case hexadecimal digits
    std::string crashReportProject;
    std::string updateServerHost;  // host or host:port of the HTTPS update server
    std::string updateAppKey;      // 40 lower-case hexadecimal digits
    std::string httpCaFile;        // a CA file trusted besides the system's; empty for none

    static DeploymentSettings Load(const std::string& path);

    // "https://<key>@<host>/<project>".
    std::string CrashReportDsn() const;
};

}  // namespace app
