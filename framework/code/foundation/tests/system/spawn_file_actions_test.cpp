#include "vorn/system/spawn_file_actions.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <filesystem>
#include <set>
#include <string>

#include "vorn/test_support/eventually.h"
#include "vorn/test_support/inheritable_descriptors.h"

extern char** environ;

namespace Vorn {
namespace {

// A program that opens nothing for good and waits, so that its descriptors can be read from
// outside while it runs.
class WaitingProgram {
public:
    explicit WaitingProgram(posix_spawn_file_actions_t* actions) {
        std::string program = "/bin/sleep", seconds = "60";
        char* argv[] = {program.data(), seconds.data(), nullptr};
        EXPECT_EQ(posix_spawn(&pid_, argv[0], actions, nullptr, argv, environ), 0);
    }
    ~WaitingProgram() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    std::set<int> Descriptors() const {
        std::set<int> open;
        std::error_code error;
        for (const auto& entry :
             std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", error)) {
            open.insert(std::stoi(entry.path().filename().string()));
        }
        return open;
    }

private:
    pid_t pid_ = -1;
};

TEST(SpawnFileActionsTest, TheProgramGetsTheStandardDescriptorsOnly) {
    Testing::InheritableDescriptors held;
    ASSERT_TRUE(held.Opened());
    const std::set<int> standard = {0, 1, 2};
    {
        // Started without the actions, the program holds them, so its list can tell.
        WaitingProgram plain(nullptr);
        EXPECT_GE(plain.Descriptors().size(), standard.size() + 4);
    }
    SpawnFileActions actions;
    WaitingProgram closed(actions.Get());
    // Eventually: the program may briefly hold a file of its own as it starts (its locale).
    EXPECT_TRUE(Testing::Eventually([&] { return closed.Descriptors() == standard; }));
}

}  // namespace
}  // namespace Vorn
