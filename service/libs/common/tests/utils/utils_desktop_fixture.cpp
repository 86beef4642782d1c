/*
 * Gives the desktop tests a private X server, a temporary folder and a session user whose
 * environment points at both. The suite set-up installs that user as the program's session user
 * lookup, and the tear-down takes it away. Before each test the old record is removed and a
 * recording client is made ready; tests then drive the client with text lines and read its
 * answers.
 */
#include "utils_desktop_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include "libs/common/utils/session.h"
#include "vorn/process/session_user.h"

std::unique_ptr<Vorn::Testing::TempFolder> UtilsDesktopTest::folder_;
std::unique_ptr<DesktopRig::XvfbServer> UtilsDesktopTest::server_;
std::unique_ptr<DesktopRig::RigProcess> UtilsDesktopTest::recorder_;

void UtilsDesktopTest::SetUpTestSuite() {
    // The server and the folder are static and shared by the suites built on this fixture: the
    // first one makes them, later ones reuse them.
    if (!server_) {
        folder_ = std::make_unique<Vorn::Testing::TempFolder>("vorn-utils");
        folder_->MakeFolders("bin");
        server_ = std::make_unique<DesktopRig::XvfbServer>();
    }
    const std::vector<std::string> environment = {
        "DISPLAY=" + server_->Display(),
        "PATH=" + folder_->Path("bin") + ":/usr/bin:/bin",
        "BROWSER=" + DesktopRig::RigProgram("vorn_record_args"),
        "VORN_RECORD_FILE=" + RecordFile(),
        "XDG_DATA_HOME=" + folder_->Path("data"),
        "XDG_DATA_DIRS=" + folder_->Path("system"),
        "XDG_CONFIG_HOME=" + folder_->Path("config"),
        "XDG_CONFIG_DIRS=" + folder_->Path("sysconfig"),
    };
    // The environment is captured by value, because the lookup is called long after this function
    // has returned.
    libs::common::utils::SetSessionUserLookup(
        [environment] { return Vorn::Processes::DescribeUser(getuid(), environment); });
}

void UtilsDesktopTest::TearDownTestSuite() {
    libs::common::utils::SetSessionUserLookup({});
}

void UtilsDesktopTest::SetUp() {
    unlink(RecordFile().c_str());  // what an earlier test's program recorded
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
    // Each test starts on a desktop without a window manager, whatever the one before did.
    ASSERT_EQ(Command("nowm", "nowm "), "nowm done");
}

std::string UtilsDesktopTest::Command(const std::string& command, const std::string& answerPrefix) {
    recorder_->WriteLine(command);
    return recorder_->TakeLine(answerPrefix);
}

unsigned long UtilsDesktopTest::MapWindow(const std::string& command) {
    // The prefix is seven characters long, so "mapped 42" gives 42. Zero stands for no answer.
    const std::string line = Command(command, "mapped ");
    return line.empty() ? 0 : std::stoul(line.substr(7));
}

std::vector<std::string> UtilsDesktopTest::TakeKeys(std::size_t count) {
    std::vector<std::string> keys;
    while (keys.size() < count) {
        const std::string line = recorder_->TakeLine("key ");
        // An empty line means that no further key came, so the result can be shorter than asked.
        if (line.empty()) {
            break;
        }
        keys.push_back(line);
    }
    return keys;
}
