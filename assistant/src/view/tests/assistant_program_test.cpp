// The built VellixAssistant on a private X server, with a data folder, registry and named-event
// folder of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "assistant_launch.h"
#include "desktop_rig/rig_process.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/text_file.h"

namespace {

using Vorn::Testing::Eventually;

class AssistantProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(xvfb_.Running()) << xvfb_.Problem(); }
    void TearDown() override {
        for (const pid_t pid : started_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    pid_t Launch(const std::string& display) {
        for (const char* place : {"registry", "events", "data"}) {
            std::filesystem::create_directories(folder_.Path(place));
        }
        const pid_t pid = LaunchAssistant({
            "DISPLAY=" + display,
            "QT_QPA_PLATFORM=xcb",
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + folder_.Path("no-bus"),
            "VORN_REGISTRY_DIR=" + folder_.Path("registry"),
            "VORN_NAMED_EVENTS_DIR=" + folder_.Path("events"),
            "APPDATA=" + folder_.Path("data"),
            "PROGRAMDATA=" + folder_.Path("data"),
        });
        if (pid < 0) {
            return -1;
        }
        started_.push_back(pid);
        return pid;
    }
    // The exit status, or -1 when it did not end by itself.
    int AwaitExit(pid_t pid) {
        int status = 0;
        const bool ended = Eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) {
            return -1;
        }
        started_.erase(std::remove(started_.begin(), started_.end(), pid), started_.end());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string LogText() const {
        std::string text;
        const std::filesystem::path folder = folder_.Path("data/tavik/VellixAssistant/log");
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
            text += Vorn::Testing::ReadText(entry.path().string());
        }
        return text;
    }
    bool AwaitLog(const std::string& text) {
        return Eventually([&] { return LogText().find(text) != std::string::npos; });
    }

    DesktopRig::XvfbServer xvfb_;
    Vorn::Testing::TempFolder folder_{"vellix-assistant"};
    std::vector<pid_t> started_;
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

TEST_F(AssistantProgramTest, WithoutADisplayItEndsWithAMessage) {
    const pid_t assistant = Launch(":" + std::to_string(65000));
    ASSERT_GT(assistant, 0);
    EXPECT_EQ(AwaitExit(assistant), 1);
    EXPECT_NE(LogText().find("no display to show the screens on"), std::string::npos) << LogText();
}

}  // namespace
