/*
 * Checks how the TLS endpoint module is loaded: a path that cannot serve gives null endpoints and
 * one log record with the reason, and the module beside the program gives endpoints that
 * initialise. The second test therefore needs the real module next to the test binary.
 */
#include "controller/tls_endpoint_module.h"

#include <gtest/gtest.h>

#include <string>

#include "controller_rig.h"
#include "vorn/system/resident_library.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/update_server/log_capture.h"

namespace {

using vellix::testing::CountRecords;

const TlsEndpointSetup kSetup{"127.0.0.1", ""};

TEST(TlsEndpointModuleTest, AModuleThatCannotServeFailsWithItsReasonLoggedOnce) {
    const Vorn::Testing::TempFolder folder("tls-module");
    // The right file name with plain text inside, so the file is found but the loader rejects it.
    folder.Write("vellix_tls_endpoint.so", "not a library\n");
    struct Case {
        const char* name;
        std::string path;
        std::string reason;  // what the one record says after "wss unavailable: "
    };
    const Case cases[] = {
        {"no file", folder.Path("absent.so"), "cannot load " + folder.Path("absent.so")},
        {"a file that is no library", folder.Path("vellix_tls_endpoint.so"),
         "cannot load " + folder.Path("vellix_tls_endpoint.so")},
        {"a library without the entry point", "libz.so.1",
         std::string("libz.so.1 has no ") + kMakeTlsEndpointSymbol},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vorn::Testing::LogCapture logs;
        TlsEndpointModule module(c.path);
        EXPECT_EQ(module.Make(kSetup), nullptr);
        // The second call must fail like the first without logging again, hence the count of 1
        // below.
        EXPECT_EQ(module.Make(kSetup), nullptr);
        EXPECT_EQ(CountRecords(logs, "wss unavailable: "), 1);
        // Together with the total above, this proves that the one record carries this case's
        // reason.
        EXPECT_EQ(CountRecords(logs, "wss unavailable: " + c.reason), 1);
    }
}

TEST(TlsEndpointModuleTest, TheModuleBesideTheProgramMakesEndpoints) {
    Vorn::Testing::LogCapture logs;
    // Two rounds show that the module can be asked again after an earlier endpoint is gone.
    for (int made = 0; made < 2; ++made) {
        const std::unique_ptr<WsEndpoint> endpoint =
            TlsEndpointModule::BesideProgram().Make(kSetup);
        ASSERT_NE(endpoint, nullptr);
        std::string error;
        EXPECT_TRUE(endpoint->Init({}, error)) << error;
    }
    EXPECT_EQ(CountRecords(logs, "wss unavailable"), 0);
}

}  // namespace
