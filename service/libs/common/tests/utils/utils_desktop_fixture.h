#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop_rig/rig_process.h"
#include "vorn/test_support/temp_folder.h"

// A private X server with the recording client on it for the desktop actions, and a session user
// of the test's own: this account, with the display (where the desktop helper beside the test
// program acts for it), a folder of stand-in programs first on its PATH, the recording stand-in as
// its browser (writing to RecordFile()) and application and configuration folders inside the
// test's folder.
class UtilsDesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static std::function<bool(const std::string&)> StartsWith(const std::string& prefix) {
        return [prefix](const std::string& line) { return line.rfind(prefix, 0) == 0; };
    }
    // Sends a command to the recording client and waits for its answer line.
    static std::string Command(const std::string& command, const std::string& answerPrefix);
    // Maps a window through the recording client; its id.
    static unsigned long MapWindow(const std::string& command);
    // The key lines the recording client printed that were not taken yet, until `count` came.
    static std::vector<std::string> TakeKeys(std::size_t count);

    static std::string RecordFile() { return folder_->Path("record"); }
    static const Vorn::Testing::TempFolder& Folder() { return *folder_; }

    static std::unique_ptr<Vorn::Testing::TempFolder> folder_;
    static std::unique_ptr<DesktopRig::XvfbServer> server_;
    static std::unique_ptr<DesktopRig::RigProcess> recorder_;
};
