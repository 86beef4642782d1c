/*
 * Checks process lookup, listing and killing against live processes. The fixture copies /bin/sleep
 * to a folder of its own, StartSleeper runs that copy, and the tests compare what Process reports
 * with Name(), Program() and the ids from getpid and getppid. A started child stays in children_
 * until Reap waits for it, and TearDown kills and collects whatever is left. Checks that a child
 * is gone come after Reap, since a killed child keeps its id until its parent has waited for it.
 */
#include "vorn/system/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <set>

#include "system/impl/process_impl.h"
#include "temp_tree.h"

extern char** environ;

namespace Vorn {
namespace {

// Starts copies of sleep under a name of their own, so that searches find only them.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = folder_.Path(Name());
        // A copy rather than a symbolic link, because the kernel resolves the exe link under /proc
        // to the file that really runs: through a link it would name /bin/sleep, not Program().
        std::filesystem::copy_file("/bin/sleep", program_);
        ASSERT_EQ(chmod(program_.c_str(), 0755), 0);
    }
    void TearDown() override {
        for (pid_t child : children_) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }
    pid_t StartSleeper() {
        std::string arg0 = program_;
        std::string seconds = "120";
        char* argv[] = {arg0.data(), seconds.data(), nullptr};
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, program_.c_str(), nullptr, nullptr, argv, environ), 0);
        children_.push_back(pid);
        return pid;
    }
    // Reaps a child that was killed, and tells how it ended.
    int Reap(pid_t child) {
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        // A collected id may soon belong to another process, so it must leave the list before
        // TearDown sends SIGKILL to what is there.
        children_.erase(std::find(children_.begin(), children_.end(), child));
        return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    }
    const std::string& Program() const { return program_; }
    // Unique to this test process, since tests of other processes start sleepers at the same
    // time; longer than the 15 bytes the kernel keeps of a name.
    static std::string Name() { return "vorn-sleeper-" + std::to_string(getpid()); }

private:
    TempTree folder_;
    std::string program_;
    std::vector<pid_t> children_;
};

TEST_F(ProcessTest, FindByIdDescribesAChildAndItsParent) {
    const pid_t child = StartSleeper();
    const auto found = Process::FindById(static_cast<std::uint32_t>(child));
    ASSERT_TRUE(found);
    // The prefix has 13 characters, so with a pid such as 4321 the name has 17, two more than the
    // kernel's short name holds. Equality here shows that the name was not cut to 15.
    EXPECT_EQ(found->GetName(), Name());
    EXPECT_EQ(found->GetParentId(), Process::GetCurrentId());
    EXPECT_EQ(found->GetPath(), Program());
    // Without abs, a creation time far in the future would give a negative age and pass the check
    // below.
    const auto age = std::chrono::system_clock::now() - found->GetCreationTime();
    EXPECT_LT(std::chrono::abs(age), std::chrono::minutes(5));

    const Process self = Process::GetCurrent();
    EXPECT_EQ(self.GetId(), static_cast<std::uint32_t>(getpid()));
    EXPECT_EQ(self.GetParentId(), static_cast<std::uint32_t>(getppid()));
    EXPECT_EQ(self.GetName(), std::filesystem::read_symlink("/proc/self/exe").filename().string());
    EXPECT_TRUE(Process::FindById(self.GetParentId()));

    ASSERT_TRUE(Process::Kill(static_cast<std::uint32_t>(child), true));
    EXPECT_EQ(Reap(child), SIGKILL);
    EXPECT_FALSE(Process::FindById(static_cast<std::uint32_t>(child)));
    EXPECT_FALSE(Process::FindById(0));
}

TEST_F(ProcessTest, ListingsHoldEveryRunningProcess) {
    const auto child = static_cast<std::uint32_t>(StartSleeper());
    const auto self = static_cast<std::uint32_t>(getpid());
    const auto parent = static_cast<std::uint32_t>(getppid());

    const std::set<std::uint32_t> before = Process::GetAllIds();
    const std::set<Process> all = Process::GetAll();
    const std::set<std::uint32_t> after = Process::GetAllIds();

    std::set<std::uint32_t> allIds;
    for (const Process& process : all) {
        allIds.insert(process.GetId());
        if (process.GetId() == child) {
            EXPECT_EQ(process.GetName(), Name());
            EXPECT_EQ(process.GetParentId(), self);
            EXPECT_EQ(process.GetPath(), Program());  // read on request
        }
    }
    for (const std::uint32_t id : {child, self, parent}) {
        EXPECT_EQ(before.count(id), 1u) << id;
        EXPECT_EQ(allIds.count(id), 1u) << id;
    }
    // Other processes come and go meanwhile; one present in both listings of ids was also
    // present in the listing between them.
    for (const std::uint32_t id : before) {
        if (after.count(id) != 0) {
            EXPECT_EQ(allIds.count(id), 1u) << id;
        }
    }
}

TEST(ProcessImplTest, ListingsAppendAndLeavePathsEmpty) {
    // No process can have this id, since pid_t is a signed 32-bit number, so it cannot be confused
    // with a listed one.
    std::vector<std::uint32_t> ids{0xFFFFFFFF};
    ProcessImpl::EnumerateIds(ids);
    EXPECT_GE(ids.capacity(), 500u);
    ASSERT_GT(ids.size(), 1u);
    EXPECT_EQ(ids.front(), 0xFFFFFFFF);  // what the vector held stays in front

    std::vector<ProcessImpl> records;
    ProcessImpl::EnumerateAll(records);
    EXPECT_GE(records.capacity(), 500u);
    const auto self = std::find_if(records.begin(), records.end(), [](const ProcessImpl& record) {
        return record.id == static_cast<std::uint32_t>(getpid());
    });
    ASSERT_NE(self, records.end());
    EXPECT_EQ(self->parentId, static_cast<std::uint32_t>(getppid()));
    EXPECT_FALSE(self->name.empty());
    // A process may read its own exe link, so an empty path here means that the listing did not
    // ask for it, not that it was refused.
    EXPECT_TRUE(self->path.empty());
}

TEST_F(ProcessTest, FindByNameMatchesNameAndPathExactly) {
    const pid_t first = StartSleeper();
    const pid_t second = StartSleeper();
    const auto all = Process::FindByName(Name(), "");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all.begin()->GetId(), static_cast<std::uint32_t>(std::min(first, second)));
    EXPECT_EQ(all.rbegin()->GetId(), static_cast<std::uint32_t>(std::max(first, second)));
    EXPECT_EQ(Process::FindByName(Name(), Program()).size(), 2u);

    std::string upperPath = Program();
    // The path ends in a digit of the pid, so this changes it in every run, and the name alone
    // must not be enough for a match.
    upperPath.back() = 'G';
    EXPECT_TRUE(Process::FindByName(Name(), upperPath).empty());
    EXPECT_TRUE(Process::FindByName("VORN-SLEEPER-" + std::to_string(getpid()), "").empty());
    EXPECT_TRUE(Process::FindByName("vorn-sleeper-", "").empty());
}

TEST_F(ProcessTest, KillRefusesIdZeroGoneProcessesAndReusedIds) {
    // The kill system call takes 0 as the caller's whole process group, which would include this
    // test program.
    EXPECT_FALSE(Process::Kill(0, true));
    const pid_t child = StartSleeper();
    const auto snapshot = Process::FindById(static_cast<std::uint32_t>(child));
    ASSERT_TRUE(snapshot);

    // A record whose start differs stands for an earlier process that had the same id.
    ProcEntry earlier;
    earlier.id = static_cast<std::uint32_t>(child);
    // Start ticks count from boot, so no child of this test can have started at tick 1. The id
    // matches a running process and the start does not, which Kill has to tell apart.
    earlier.startTicks = 1;
    EXPECT_FALSE(Process::Kill(Process(std::make_unique<ProcessImpl>(earlier)), true));
    EXPECT_TRUE(Process::FindById(static_cast<std::uint32_t>(child)));

    EXPECT_TRUE(Process::Kill(*snapshot, false));
    EXPECT_EQ(Reap(child), SIGKILL);
    EXPECT_FALSE(Process::Kill(*snapshot, true));
    EXPECT_FALSE(Process::Kill(static_cast<std::uint32_t>(child), true));
}

TEST_F(ProcessTest, AnotherAccountSeesTheNameButNotThePath) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another account";
    }
    const pid_t sleeper = StartSleeper();
    // Taken before the fork because Name() contains getpid(): called in the viewer it would give
    // the viewer's pid and match no sleeper.
    const std::string name = Name();
    const pid_t viewer = fork();
    if (viewer == 0) {
        bool ok = setresuid(65534, 65534, 65534) == 0;
        const auto seen = Process::FindById(static_cast<std::uint32_t>(sleeper));
        const int seenRight = seen && seen->GetName() == name && seen->GetPath().empty() ? 0 : 2;
        const int killRefused = Process::Kill(static_cast<std::uint32_t>(sleeper), false) ? 4 : 0;
        // Failed expectations in the viewer would be lost with its memory, so each check has its
        // own bit: a wrong name and a kill that went through give 2 | 4 = 6. _exit ends the viewer
        // without the fixture's TearDown or exit handlers.
        _exit((ok ? 0 : 1) | seenRight | killRefused);
    }
    int status = 0;
    ASSERT_EQ(waitpid(viewer, &status, 0), viewer);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no switch, 2: name or path wrong, 4: killed";
    EXPECT_TRUE(Process::FindById(static_cast<std::uint32_t>(sleeper)));
}

}  // namespace
}  // namespace Vorn
