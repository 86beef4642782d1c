#include "button/session_programs.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "desktop_rig/rig_process.h"
#include "vorn/process/session_user.h"
#include "vorn/system/desktop_session.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/text_file.h"

namespace {

// The run script's setting: no login session that logind knows, the desktop's user named by
// VORN_SESSION_UID, the session's environment the program's own.
class NamedSessionUser : public ::testing::Test {
protected:
    void SetUp() override {
        if (Vorn::FindDesktopSession()) {
            GTEST_SKIP() << "this machine has a desktop session; the case needs none";
        }
        setenv("VORN_SESSION_UID", std::to_string(getuid()).c_str(), 1);
        setenv("VORN_RECORD_FILE", record_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VORN_SESSION_UID");
        unsetenv("VORN_RECORD_FILE");
    }

    Vorn::Testing::TempFolder folder_;
    const std::string record_ = folder_.Path("record");
};

TEST_F(NamedSessionUser, ProgramsStartForTheNamedUser) {
    libs::button::SessionPrograms programs;
    ASSERT_GT(programs.Start({DesktopRig::RigProgram("vorn_record_args"), "--named"}), 0);
    ASSERT_TRUE(
        Vorn::Testing::Eventually([&] { return !Vorn::Testing::ReadText(record_).empty(); }));
    const std::string record = Vorn::Testing::ReadText(record_);
    EXPECT_NE(record.find("uid=" + std::to_string(getuid()) + "\n"), std::string::npos) << record;
    EXPECT_NE(record.find("arg=--named\n"), std::string::npos) << record;
}

}  // namespace
