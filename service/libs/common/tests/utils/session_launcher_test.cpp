#include "libs/common/utils/session.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <cerrno>

#include <cstdio>
#include <string>

#include "libs/common/utils/shell_execute.h"
#include "vorn/application/log_hook.h"
#include "vorn/foundation/exception.h"
#include "vorn/process/session_user.h"
#include "vorn/test_support/met_exception_types.h"
#include "vorn/test_support/no_new_descriptors.h"

namespace {

void LogToStandardError(const char*, int, const char* function, int, const char* text) {
    std::fprintf(stderr, "%s: %s\n", function, text);
}

// The service's one launcher is made at the first start. With no descriptor left for the wake of
// its reaper, that start fails and says why; the next start, with descriptors again, makes the
// launcher and runs the program. Exits 0 when both happened.
[[noreturn]] void StartWithoutDescriptorsThenWith() {
    Vorn::SetLogHook(&LogToStandardError);
    // Looked up beforehand: an account lookup needs a descriptor too.
    const auto user = Vorn::Processes::DescribeUser(getuid(), {});
    libs::common::utils::SetSessionUserLookup([user] { return user; });
    bool startedWithout = true;
    {
        Vorn::Testing::MeetSystemExceptionTypes();  // while descriptors are left
        Vorn::Testing::NoNewDescriptors none;
        if (!none.Lowered()) {
            _exit(3);
        }
        startedWithout = libs::common::utils::ShellExecuteOpen("/bin/true", {});
    }
    const bool startedWith = libs::common::utils::ShellExecuteOpen("/bin/true", {});
    _exit(!startedWithout && startedWith ? 0 : 1);
}

// In a process of its own: this test program's launcher may have been made by an earlier test.
TEST(SessionLauncherDeathTest, AStartWithoutDescriptorsFailsAndTheNextOneMakesTheLauncher) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartWithoutDescriptorsThenWith(), ::testing::ExitedWithCode(0),
                "SessionLauncher: .*process launcher's reaper");
}

}  // namespace
