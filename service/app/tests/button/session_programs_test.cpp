#include "button/session_programs.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "desktop_rig/rig_process.h"
#include "vorn/foundation/exception.h"
#include "vorn/process/session_user.h"
#include "vorn/system/desktop_session.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/met_exception_types.h"
#include "vorn/test_support/no_new_descriptors.h"
#include "vorn/test_support/recording_program.h"
#include "vorn/test_support/scoped_variable.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/text_file.h"

namespace {

using Vorn::Testing::ScopedVariable;

// The run script's setting: no login session that logind knows, the desktop's user named by
// VORN_SESSION_UID, this program running inside that user's desktop.
class NamedSessionUser : public ::testing::Test {
protected:
    void SetUp() override {
        if (Vorn::FindDesktopSession()) {
            GTEST_SKIP() << "this machine has a desktop session; the case needs none";
        }
        named_.emplace("VORN_SESSION_UID", std::to_string(getuid()));
        Vorn::Testing::WriteRecordingProgram(program_, DesktopRig::RigProgram("vorn_record_args"),
                                             record_);
        ASSERT_EQ(chmod(program_.c_str(), 0755), 0);
    }

    bool Has(const std::string& line) const {
        const auto lines = Vorn::Testing::ReadLines(record_);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    Vorn::Testing::TempFolder folder_;
    const std::string program_ = folder_.Path("program");
    const std::string record_ = folder_.Path("record");
    std::optional<ScopedVariable> named_;
};

// The named user's program gets the account's home folder, names and shell, and of this
// program's own variables the desktop's alone: none of its settings, the loader's, sudo's, root's
// mail.
TEST_F(NamedSessionUser, ProgramsStartForTheNamedUserWithTheUsersEnvironment) {
    const passwd* account = getpwuid(getuid());
    ASSERT_NE(account, nullptr);
    const ScopedVariable own[] = {
        {"VORN_RECORD_MARK", "this program's own"},
        {"LD_LIBRARY_PATH", "/opt/service/lib"},
        {"SUDO_USER", "ann"},
        {"MAIL", "/var/mail/root"},
        {"SHELL", "/opt/service/shell"},
        {"DISPLAY", ":5"},
        {"XAUTHORITY", "/home/ann/.Xauthority"},
    };
    const ScopedVariable noDisplayHandedOver("VORN_DESKTOP_DISPLAY", std::nullopt);
    libs::button::SessionPrograms programs;
    ASSERT_GT(programs.Start({program_, "--named"}), 0);
    ASSERT_TRUE(
        Vorn::Testing::Eventually([&] { return !Vorn::Testing::ReadText(record_).empty(); }));
    for (const std::string& line :
         {"uid=" + std::to_string(getuid()), std::string("arg=--named"),
          "env HOME=" + std::string(account->pw_dir), "env USER=" + std::string(account->pw_name),
          "env LOGNAME=" + std::string(account->pw_name),
          "env SHELL=" + std::string(account->pw_shell), std::string("env DISPLAY=:5"),
          std::string("env XAUTHORITY=/home/ann/.Xauthority"), std::string("env VORN_RECORD_MARK="),
          std::string("env LD_LIBRARY_PATH=")}) {
        EXPECT_TRUE(Has(line)) << line << "\n" << Vorn::Testing::ReadText(record_);
    }
    for (const char* line : {"env SUDO_USER=ann", "env MAIL=/var/mail/root"}) {
        EXPECT_FALSE(Has(line)) << line;
    }
}

// Made with no descriptor left (for the wake of its launcher's reaper, say), the programs are
// made all the same: their launcher is made at a start, so the start that cannot make it fails
// alone, and the next one runs the program.
TEST(SessionProgramsTest, MadeWithoutDescriptorsTheyStartProgramsOnceThereAreSome) {
    Vorn::Testing::TempFolder folder;
    const std::string program = folder.Path("program");
    const std::string record = folder.Path("record");
    Vorn::Testing::WriteRecordingProgram(program, DesktopRig::RigProgram("vorn_record_args"),
                                         record);
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    // Looked up beforehand: an account lookup needs a descriptor too.
    const auto user = Vorn::Processes::DescribeUser(getuid(), {});
    ASSERT_TRUE(user);
    std::optional<libs::button::SessionPrograms> programs;
    {
        Vorn::Testing::MeetSystemExceptionTypes();  // while descriptors are left
        Vorn::Testing::NoNewDescriptors none;
        ASSERT_TRUE(none.Lowered());
        programs.emplace([user] { return user; });
        EXPECT_EQ(programs->Start({program, "--without"}), 0);
    }
    const pid_t started = programs->Start({program, "--with"});
    ASSERT_GT(started, 0);
    ASSERT_TRUE(
        Vorn::Testing::Eventually([&] { return !Vorn::Testing::ReadText(record).empty(); }));
    EXPECT_NE(Vorn::Testing::ReadText(record).find("arg=--with\n"), std::string::npos)
        << Vorn::Testing::ReadText(record);
    EXPECT_EQ(Vorn::Testing::ReadText(record).find("--without"), std::string::npos);
}

}  // namespace
