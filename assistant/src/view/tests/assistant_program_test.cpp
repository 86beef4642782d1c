// The built VellixAssistant on a private X server.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "assistant_program_fixture.h"
#include "desktop_rig/rig_process.h"

namespace {

class AssistantProgramTest : public AssistantProgramFixture {
protected:
    void SetUp() override { ASSERT_TRUE(xvfb_.Running()) << xvfb_.Problem(); }

    DesktopRig::XvfbServer xvfb_;
};

TEST_F(AssistantProgramTest, RunsAloneAndASecondStartShowsTheRunningOne) {
    const pid_t first = Launch(xvfb_.Display());
    ASSERT_GT(first, 0);
    ASSERT_TRUE(AwaitLog("enter qml instance provider")) << LogText();
    // The private X server's screen is 640 x 480.
    EXPECT_NE(LogText().find("set global scale factor to  0.333333"), std::string::npos);

    const pid_t second = Launch(xvfb_.Display());
    EXPECT_NE(AwaitExit(second), -1);
    EXPECT_TRUE(AwaitLog("main window shown")) << LogText();

    kill(first, SIGTERM);
    EXPECT_EQ(AwaitExit(first), 0);
}

// OpenSSL comes with the service link's TLS endpoint module at the first "wss" connection only.
TEST_F(AssistantProgramTest, StartsWithoutLoadingOpenSsl) {
    const pid_t assistant = Launch(xvfb_.Display());
    ASSERT_GT(assistant, 0);
    ASSERT_TRUE(AwaitLog("enter qml instance provider")) << LogText();
    const std::string maps =
        Vorn::Testing::ReadText("/proc/" + std::to_string(assistant) + "/maps");
    ASSERT_NE(maps.find("/libVorn.so"), std::string::npos);
    for (const char* library : {"/libssl.so", "/libcrypto.so", "/vellix_tls_endpoint.so"}) {
        EXPECT_EQ(maps.find(library), std::string::npos) << library;
    }
}

// The main window shown at once takes every picture it is made with from those decoded while the
// engine started, and nothing is decoded for it in vain, on either page it may open on.
TEST_F(AssistantProgramTest, TheMainWindowsPicturesAreTheOnesDecodedAhead) {
    for (const char* guide : {"true", "false"}) {
        SCOPED_TRACE(std::string("showUserGuid=") + guide);
        const std::filesystem::path settings = folder_.Path("data/tavik/VellixAssistant");
        std::filesystem::create_directories(settings);
        std::ofstream(settings / "VellixAssistant.ini")
            << "[Vellix]\nshowUserGuid=" << guide << "\n";
        std::filesystem::remove_all(settings / "log");

        const pid_t assistant = Launch(xvfb_.Display(), {"--mainwindow"});
        ASSERT_GT(assistant, 0);
        ASSERT_TRUE(AwaitLog("main window's pictures decoded ahead")) << LogText();
        const std::string log = LogText();
        EXPECT_NE(log.find("not asked for: []; not decoded ahead: []"), std::string::npos) << log;
        // No other thread used Qt before the application object was made.
        EXPECT_EQ(log.find("not created in the main() thread"), std::string::npos) << log;
        kill(assistant, SIGTERM);
        EXPECT_EQ(AwaitExit(assistant), 0);
    }
}

}  // namespace
