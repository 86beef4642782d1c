/*
 * Checks the start-up helpers that turn paths and deployment settings into what the service runs
 * with. The tests cover the update folder's location, the parsing of a deployment file, the hosts
 * in the shipped one, and the precedence between the service's own settings and deployment
 * defaults. The last test goes as far as a real HTTPS request to a local rig, and it changes the
 * process-wide CA file, which it must reset.
 */
#include "server_app.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "deployment_settings.h"
#include "libs/upgrade/update_server.h"
#include "vorn/config/layered_configuration.h"
#include "vorn/config/memory_configuration.h"
#include "vorn/http_client/http_client.h"
#include "vorn/update_server/update_server_rig.h"

namespace app {
namespace {

// Everything after the last slash is replaced: "/A/B" gives "/A/N_1.2.3". A trailing slash leaves
// nothing after it, so "/A/B/" gives a folder inside B; callers wanting a sibling must pass the
// path without it. The root cases check that no double slash appears.
TEST(ServerApp, UpdateSourceIsASiblingOfTheProgramFolder) {
    struct Case {
        const char* folder;
        const char* expected;
    };
    const Case cases[] = {
        {"/A/B", "/A/N_1.2.3"},
        {"/A/B/", "/A/B/N_1.2.3"},
        {"/A", "/N_1.2.3"},
        {"/", "/N_1.2.3"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(SiblingFolder(test.folder, "N_1.2.3"), test.expected) << test.folder;
    }
}

TEST(ServerApp, DeploymentSettingsComeFromTheFileAndAreEmptyWithoutIt) {
    // mkdtemp writes the generated name over the X characters, so this must be a writable array
    // and not a pointer to a literal.
    char folder[] = "/tmp/vellix-deployment-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/deployment.ini";
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before Load reads it.
    std::ofstream(path) << "[test]\nspeechServerHost=speech.test\nmessageQueueHost=10.1.2.3\n"
                           "applicationId=0123456789abcdef0123456789abcdef\n"
                           "[crash]\nhost=crash.local\nkey=ffff\nproject=42\n"
                           "[update]\nhost=updates.local:8443\nappKey=abc123\n"
                           "[http]\ncaFile=/etc/test-ca.pem\n";
    const DeploymentSettings settings = DeploymentSettings::Load(path);
    EXPECT_EQ(settings.test.speechServerHost, "speech.test");
    EXPECT_EQ(settings.test.messageQueueHost, "10.1.2.3");
    EXPECT_EQ(settings.test.applicationId, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(settings.dev.speechServerHost, "");
    EXPECT_EQ(settings.CrashReportDsn(), "https://ffff@crash.local/42");
    EXPECT_EQ(settings.updateServerHost, "updates.local:8443");
    EXPECT_EQ(settings.updateAppKey, "abc123");
    EXPECT_EQ(settings.httpCaFile, "/etc/test-ca.pem");

    const DeploymentSettings missing = DeploymentSettings::Load(std::string(folder) + "/none.ini");
    EXPECT_EQ(missing.production.messageQueueHost, "");
    EXPECT_EQ(missing.updateServerHost, "");
    std::filesystem::remove_all(folder);
}

// The deployment file shipped beside the program names placeholder hosts only, reserved names that
// no network resolves, so that no run mode reaches a machine nobody configured.
TEST(ServerApp, TheShippedDeploymentFileNamesOnlyReservedHosts) {
    const DeploymentSettings shipped = DeploymentSettings::Load(VELLIX_SHIPPED_DEPLOYMENT_FILE);
    // The update host may carry a port, which is cut at the last colon before the check; with no
    // colon, rfind returns npos and substr keeps the whole string.
    const std::pair<const char*, std::string> hosts[] = {
        {"dev speech", shipped.dev.speechServerHost},
        {"dev queue", shipped.dev.messageQueueHost},
        {"test speech", shipped.test.speechServerHost},
        {"test queue", shipped.test.messageQueueHost},
        {"production speech", shipped.production.speechServerHost},
        {"production queue", shipped.production.messageQueueHost},
        {"crash reports", shipped.crashReportHost},
        {"updates", shipped.updateServerHost.substr(0, shipped.updateServerHost.rfind(':'))},
    };
    // The strict size comparison rejects an empty host and a bare ".invalid", and keeps the
    // subtraction from wrapping around. For "a.invalid", 9 exceeds 8 and the comparison starts at
    // position 1.
    const auto isReserved = [](const std::string& host) {
        const std::string suffix = ".invalid";
        return host.size() > suffix.size() &&
               host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    for (const auto& host : hosts) {
        EXPECT_TRUE(isReserved(host.second)) << host.first << ": \"" << host.second << "\"";
    }
}

TEST(ServerApp, HttpSettingsDefaultFromTheDeploymentFileAndTheServicesFilesComeFirst) {
    Vorn::Testing::UpdateServerRig rig;
    rig.Route("/api/v1/update", Vorn::Testing::RigAnswer::Text(200, "{}"));
    Vorn::LayeredConfiguration configuration;
    auto serviceFile = std::make_shared<Vorn::MemoryConfiguration>();
    auto defaults = std::make_shared<Vorn::MemoryConfiguration>();
    // The layer added with 0 is expected to win over the one added with 1, so the defaults show
    // through only where the service's file has no value.
    configuration.Add(serviceFile, false, 0);
    configuration.Add(defaults, false, 1);
    serviceFile->SetString("UPDATE.HOST", rig.HttpsHost());
    serviceFile->SetString("HTTP.CAFILE", rig.CaFile());
    DeploymentSettings deployment;
    // The host and CA file here are unusable on purpose: if either default won over the service's
    // file, the checks below would fail. The key is set only here, so it must arrive through the
    // defaults layer.
    deployment.updateServerHost = "update.example.invalid";
    deployment.updateAppKey = "0123456789abcdef0123456789abcdef01234567";
    deployment.httpCaFile = "/nonexistent/ca.pem";

    // The service's values must be in place before this call, because the request below names no
    // CA file itself and relies on the one chosen here.
    SetHttpSettings(deployment, *defaults, configuration);

    const auto server = libs::upgrade::UpdateServer::FromConfiguration(configuration);
    EXPECT_EQ(server.host, rig.HttpsHost());
    EXPECT_EQ(server.appKey, deployment.updateAppKey);
    Quenby::CHttpResponseParam response;
    EXPECT_TRUE(Quenby::HttpGet(Quenby::CHttpRequestParam(server.VersionUrl()), response))
        << "the service's CA file is trusted";
    Quenby::SetAdditionalCaFile("");
}

}  // namespace
}  // namespace app
