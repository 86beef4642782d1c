#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop_rig/rig_process.h"
#include "vorn/process/session_user.h"

// Xlib's display type, named here so that Xlib's macros stay out of the tests' names.
struct _XDisplay;

// Writes a square cursor of one colour (ARGB) in the Xcursor format.
void WriteCursorFile(const std::string& path, int size, unsigned int argb);
constexpr unsigned int kThemeCursorColour = 0xFFFF0000;
constexpr int kThemeCursorSize = 16;

// This account as the desktop's user (Processes::SetSessionUserLookup), with the environment
// given (DISPLAY, XCURSOR_PATH): the desktop helper beside the test program is started for it.
// Nothing for no desktop user at all.
void UseDesktopUser(std::vector<std::string> environment);
void UseNoDesktopUser();
Vorn::Processes::SessionUser ThisAccountWith(std::vector<std::string> environment);

// One private X server for the test program, with the recording client on it and a connection
// of the test's own, through which it sees what the desktop helper did. The desktop's user is
// this account on that display, with a cursor theme of the test's own.
class DesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;

    static std::function<bool(const std::string&)> StartsWith(const std::string& prefix) {
        return [prefix](const std::string& line) { return line.rfind(prefix, 0) == 0; };
    }
    static unsigned long RecorderWindow() {
        return std::stoul(recorder_->WaitForLine(StartsWith("ready ")).substr(6));
    }
    // The environment of the desktop's user on the test's display.
    static std::vector<std::string> DesktopEnvironment();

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
    static _XDisplay* display_;
};

inline std::unique_ptr<DesktopTest::Folder> DesktopTest::folder_;
inline std::unique_ptr<DesktopRig::XvfbServer> DesktopTest::server_;
inline std::unique_ptr<DesktopRig::RigProcess> DesktopTest::recorder_;
inline _XDisplay* DesktopTest::display_ = nullptr;
