#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "desktop_rig/rig_process.h"

// One private X server for the test program, with the recording client on it; the desktop layer
// is pointed at it through VORN_DESKTOP_DISPLAY. The layer keeps one connection per thread, so the
// server lives as long as the program: a new one would leave the test thread's connection dead.
// Writes a square cursor of one colour (ARGB) in the Xcursor format.
void WriteCursorFile(const std::string& path, int size, unsigned int argb);
constexpr unsigned int kThemeCursorColour = 0xFFFF0000;
constexpr int kThemeCursorSize = 16;

class DesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!server_) {
            folder_ = std::make_unique<Folder>();
            // Read by this program and the recording client: set before either loads a cursor.
            setenv("XCURSOR_PATH", (folder_->path / "icons").c_str(), 1);
            unsetenv("XCURSOR_THEME");
            server_ = std::make_unique<DesktopRig::XvfbServer>();
        }
        if (server_->Running()) {
            setenv("VORN_DESKTOP_DISPLAY", server_->Display().c_str(), 1);
        }
    }

    void SetUp() override {
        if (!server_->Running()) {
            GTEST_SKIP() << "no private X server: " << server_->Problem();
        }
        if (!recorder_) {
            recorder_ = std::make_unique<DesktopRig::RigProcess>(
                std::vector<std::string>{DesktopRig::RigProgram("vorn_x_recorder")},
                std::vector<std::string>{"DISPLAY=" + server_->Display()});
            ASSERT_FALSE(recorder_->WaitForLine(StartsWith("ready ")).empty())
                << "the recording client did not start";
        }
    }

    static std::function<bool(const std::string&)> StartsWith(const std::string& prefix) {
        return [prefix](const std::string& line) { return line.rfind(prefix, 0) == 0; };
    }

    static unsigned long RecorderWindow() {
        return std::stoul(recorder_->WaitForLine(StartsWith("ready ")).substr(6));
    }

    // A folder of the test program, with a cursor theme of its own: its "left_ptr" is a red
    // square of 16 pixels, which the recording client shows.
    struct Folder {
        Folder();
        ~Folder() { std::filesystem::remove_all(path); }
        std::filesystem::path path;
    };

    static std::unique_ptr<Folder> folder_;
    static std::unique_ptr<DesktopRig::XvfbServer> server_;
    static std::unique_ptr<DesktopRig::RigProcess> recorder_;
};

inline std::unique_ptr<DesktopTest::Folder> DesktopTest::folder_;

inline std::unique_ptr<DesktopRig::XvfbServer> DesktopTest::server_;
inline std::unique_ptr<DesktopRig::RigProcess> DesktopTest::recorder_;
