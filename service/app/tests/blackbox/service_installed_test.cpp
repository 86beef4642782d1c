// VellixService as the README installs it, stripped (`cmake --install build --prefix <prefix>
// --strip`), into a scratch prefix: it starts from its installed folder, with the prefix's
// framework library and dynamic subsystems and nothing of the build tree's, and serves.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

#include "desktop_rig/rig_process.h"
#include "service_rig.h"
#include "vorn/test_support/text_file.h"
#include "vorn/testing/local_client.h"

namespace vellix {
namespace testing {
namespace {

using DesktopRig::RigProcess;

TEST(InstalledServiceTest, TheStrippedServiceStartsFromThePrefixAndServes) {
    ServiceRig rig;
    const std::string prefix = rig.Folder() + "/prefix";
    RigProcess install(
        {VELLIX_CMAKE_COMMAND, "--install", VELLIX_BUILD_DIR, "--prefix", prefix, "--strip"}, {},
        RigProcess::Collect::OutputAndErrors);
    const int installed = install.WaitForExit(std::chrono::minutes(5));
    std::string output;
    for (const std::string& line : install.Lines()) {
        output += line + "\n";
    }
    ASSERT_EQ(installed, 0) << output;

    rig.SetProgram(prefix + "/" VELLIX_SERVICE_INSTALL_DIR "/VellixService");
    ASSERT_TRUE(rig.Start());
    Vorn::Testing::WebsocketClient client;
    ASSERT_TRUE(client.Connect(rig.Port(), "/VellixService"));
    const auto push = client.Read(std::chrono::seconds(20));
    ASSERT_TRUE(push.has_value());
    EXPECT_NE(push->find(R"("url":"/connectState")"), std::string::npos) << *push;

    const std::string maps =
        Vorn::Testing::ReadText("/proc/" + std::to_string(rig.Pid()) + "/maps");
    EXPECT_EQ(maps.find(VELLIX_BUILD_DIR "/"), std::string::npos) << maps;
    for (const char* library :
         {"/libVorn.so", "/HttpServerSystem_vsystem.so", "/SystemNotifySystem_vsystem.so"}) {
        SCOPED_TRACE(library);
        std::istringstream lines(maps);
        int mappings = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.find(library) != std::string::npos) {
                ++mappings;
                EXPECT_NE(line.find(prefix + "/"), std::string::npos) << line;
            }
        }
        EXPECT_GT(mappings, 0) << maps;
    }
    EXPECT_EQ(rig.Stop(), 0);
}

}  // namespace
}  // namespace testing
}  // namespace vellix
