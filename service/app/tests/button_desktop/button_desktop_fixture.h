#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <memory>
#include <string>

#include "desktop_rig/rig_process.h"
#include "desktop_rig/x_input.h"

// One private X server for the whole test program. The desktop's user is this account on it,
// with the test's cursor theme, for whom the desktop helper beside the test program does the
// functions' work; the hot keys find the display through VORN_DESKTOP_DISPLAY.
class ButtonDesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!server_) {
            // Read by this program and the recording clients: set before either loads a cursor.
            WriteThemeCursor();
            server_ = std::make_unique<DesktopRig::XvfbServer>();
        }
        if (server_->Running()) {
            setenv("VORN_DESKTOP_DISPLAY", server_->Display().c_str(), 1);
            UseTheServerAsTheDesktop();
        }
    }
    // This account as the desktop's user on the server (Processes::SetSessionUserLookup).
    static void UseTheServerAsTheDesktop();

    void SetUp() override {
        if (!server_->Running()) {
            GTEST_SKIP() << "no private X server: " << server_->Problem();
        }
    }

    // A recording X client on the server (it takes the keyboard focus once it is ready).
    static std::unique_ptr<DesktopRig::RigProcess> StartRecorder() {
        auto recorder = std::make_unique<DesktopRig::RigProcess>(
            std::vector<std::string>{DesktopRig::RigProgram("vorn_x_recorder")},
            std::vector<std::string>{"DISPLAY=" + server_->Display()});
        EXPECT_FALSE(recorder->WaitForLine(StartsWith("focus ")).empty())
            << "the recording client did not get the focus";
        return recorder;
    }

    static std::function<bool(const std::string&)> StartsWith(const std::string& prefix) {
        return [prefix](const std::string& line) { return line.rfind(prefix, 0) == 0; };
    }

    // A cursor theme of the test program: its "left_ptr" is a red square of 16 pixels, its "grab"
    // one of kThemeHandColour.
    static void WriteThemeCursor();
    static constexpr unsigned int kThemeHandColour = 0xFF0000FF;

    static inline std::unique_ptr<DesktopRig::XvfbServer> server_;
};
