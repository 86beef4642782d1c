/*
 * Shows what a client does when the TLS endpoint module is absent beside the program: wss fails at
 * once with its reason logged, while ws links and receives pushes as usual. The test is meaningful
 * only in a program folder without that module, which it checks first.
 */
#include <gtest/gtest.h>
#include <json/value.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "controller/proxy_client.h"
#include "controller/tls_ws_endpoint.h"
#include "controller_rig.h"
#include "vorn/fake_service/fake_service.h"
#include "vorn/fake_service/test_certificates.h"
#include "vorn/system/resident_library.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/update_server/log_capture.h"

namespace {

using vellix::testing::CountRecords;
using Vorn::Testing::Eventually;
using Vorn::Testing::FakeService;
using Vorn::Testing::FakeServiceTls;

ProxyClientOptions Options(bool tls, std::uint16_t port, const std::string& caFile) {
    ProxyClientOptions options;
    options.useTls = tls;
    options.port = port;
    options.path = "VellixService";
    options.caFile = caFile;
    options.retryPause = std::chrono::milliseconds(20);
    return options;
}

TEST(ProxyClientWithoutTlsModuleTest, WssFailsWithTheReasonLoggedOnceWhileWsStillLinks) {
    const std::string module = Vorn::ResidentLibrary::BesideProgram(kTlsEndpointModuleName);
    // With the module present, wss could link and the expectations below would not hold, so the
    // test stops here.
    ASSERT_FALSE(std::filesystem::exists(module));
    const Vorn::Testing::TempFolder folder("no-tls-module");
    const auto certificates = Vorn::Testing::MakeTestCertificates(folder.Root());
    Vorn::Testing::LogCapture logs;

    const FakeServiceTls serverTls{certificates.serverCertificate, certificates.serverKey};
    FakeService secure(&serverTls);
    // Two separate clients fail, yet the reason is expected once: it is logged once for the
    // program, not per client.
    for (int link = 0; link < 2; ++link) {
        ProxyClient client(Options(true, secure.Port(), certificates.caFile));
        EXPECT_FALSE(client.Connect());
    }
    EXPECT_EQ(CountRecords(logs, "wss unavailable: cannot load " + module), 1);
    // A missing module is no passing network error, so Connect gives up without using its five
    // retries.
    EXPECT_EQ(CountRecords(logs, "Retry attempt"), 0);
    EXPECT_EQ(secure.ConnectionsOpened(), 0);

    FakeService plain;
    ProxyClient client(Options(false, plain.Port(), certificates.caFile));
    std::atomic<int> pushes{0};
    // Counts only pushes with the expected topic, so the wait below also proves that the topic
    // came through.
    client.SetMessageCallback([&](const std::string&, const std::string& topic,
                                  const Json::Value&) { pushes += topic == "/battery" ? 1 : 0; });
    ASSERT_TRUE(client.Connect());
    // The service must have counted the connection before it pushes, or the push could miss the
    // client.
    ASSERT_TRUE(Eventually([&] { return plain.OpenConnections() == 1; }));
    plain.PushText(R"({"data":{"percentage":50},"traceId":"t-1","url":"/battery"})");
    EXPECT_TRUE(Eventually([&] { return pushes == 1; }));
}

}  // namespace
