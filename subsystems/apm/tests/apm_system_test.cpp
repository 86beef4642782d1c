/*
 * Loads the crash-report component from its shared library and checks the reports it leaves, who
 * may read them and which account owns them. Each crash happens in a forked child that starts the
 * component itself, while the parent waits for it and then reads the report folder. The trace hook
 * is tested in the test process, which therefore has to take the component down again in order.
 */
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "vorn/application/log_hook.h"
#include "vorn/component/apm.h"
#include "vorn/config/memory_configuration.h"
#include "vorn/identity/account_identity.h"
#include "vorn/subsystem/subsystem_loader.h"
#include "vorn/subsystem/subsystem_manager.h"
#include "vorn/test_support/as_account.h"
#include "vorn/test_support/throwaway_account.h"

namespace {

using testing::HasSubstr;
namespace fs = std::filesystem;

// At file scope because the log hook is a plain function and cannot carry a reference to the
// fixture.
std::vector<std::string> records;
void Capture(const char*, int, const char*, int level, const char* text) {
    records.push_back(std::to_string(level) + " " + text);
}

// Loads ApmSystem_vsystem.so the way a program does, from its internalSystem folder.
class ApmSystemTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vorn-apm-XXXXXX").string();
        // mkdtemp writes the final name over the X's in place, so it needs the string's own
        // writable buffer.
        folder_ = ::mkdtemp(pattern.data());
        // A copy whose rights do not depend on how the build tree was made.
        const fs::path internal = folder_ / "internalSystem";
        fs::create_directory(internal);
        fs::copy_file(fs::path(VORN_APM_FOLDER) / "ApmSystem_vsystem.so",
                      internal / "ApmSystem_vsystem.so");
        // mkdtemp makes the folder 0700. Opened to 0755, it lets another account get as far as
        // "crash", so a refusal there comes from the report folder's own rights and not from its
        // parent's.
        fs::permissions(folder_, fs::perms(0755));
        fs::permissions(internal, fs::perms(0755));
        fs::permissions(internal / "ApmSystem_vsystem.so", fs::perms(0755));
        configuration_.SetString("dynamicsystem.suffix", "_vsystem");
        // Not created here: the component has to make it, which is what the permission test looks
        // at.
        configuration_.SetString("crash.path", (folder_ / "crash").string());
        // The part after the last slash, "VellixService", starts each report's file name; the full
        // path goes into the report's text.
        configuration_.SetString("application.path", "/opt/vellix/VellixService");
        configuration_.SetString("application.version", "1.2.3.4");
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The running component, initialised like the programs' internal subsystems.
    Vorn::Component::Apm* StartApm() {
        loader_.Load((folder_ / "internalSystem").string());
        for (const auto& subsystem : loader_.GetSubsystems()) {
            manager_.Add(subsystem);
        }
        manager_.Initialize(configuration_);
        // The cast crosses from the subsystem interface to Apm and gives null when the subsystem
        // is absent or is not an Apm. The raw pointer holds no reference, so it must not be used
        // once the manager and loader have let go.
        return dynamic_cast<Vorn::Component::Apm*>(manager_.FindSubsystem("ApmSystem").get());
    }

    // A child that starts the component and dies of the SIGSEGV that `crash` raises; its pid.
    pid_t Crash(const std::function<void()>& crash = [] { ::raise(SIGSEGV); }) {
        // Forking before StartApm keeps the signal handlers and the loaded library in the child.
        // The parent's loader_ and manager_ stay unused, so Crash can be called repeatedly in one
        // test.
        const pid_t child = ::fork();
        if (child == 0) {
            Vorn::Component::Apm* apm = StartApm();
            // Exit status 1 means the component did not start or will not write reports, 2 that
            // `crash` returned. _exit ends the child without running the copied test's cleanup,
            // which would remove the folder the parent still needs.
            if (apm == nullptr || apm->Activate() != 1) {
                ::_exit(1);
            }
            crash();
            ::_exit(2);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // The exit status in the message has a meaning only when the child was not killed by a
        // signal, which is just when this fails.
        EXPECT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), SIGSEGV);  // it still dies of its signal
        return child;
    }

    std::vector<fs::path> Reports() const {
        std::vector<fs::path> reports;
        // Throws when the folder does not exist, so a component that never made it fails the test
        // here. The order of entries is unspecified; the callers expect exactly one.
        for (const auto& entry : fs::directory_iterator(folder_ / "crash")) {
            reports.push_back(entry.path());
        }
        return reports;
    }

    fs::path folder_;
    Vorn::MemoryConfiguration configuration_;
    Vorn::SubsystemLoader loader_{&configuration_};
    Vorn::SubsystemManager manager_;
};

TEST_F(ApmSystemTest, CrashingProcessLeavesAReport) {
    const pid_t child = Crash();
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    // The name ends in the time of the crash, which the test cannot know, so only the program name
    // and pid are compared.
    EXPECT_THAT(reports[0].filename().string(),
                testing::StartsWith("VellixService-" + std::to_string(child) + "-"));
    std::ifstream in(reports[0]);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_THAT(text.str(), HasSubstr("signal: 11 (SIGSEGV)\n"));
    EXPECT_THAT(text.str(), HasSubstr("pid: " + std::to_string(child) + "\n"));
    EXPECT_THAT(text.str(), HasSubstr("program: /opt/vellix/VellixService\n"));
    EXPECT_THAT(text.str(), HasSubstr("version: 1.2.3.4\n"));
    // The pattern has to cover the whole text, hence the free part in front. At least two
    // non-empty lines must follow the heading, so an empty backtrace fails.
    EXPECT_THAT(text.str(), testing::MatchesRegex("(.|\n)*backtrace:\n(.+\n){2,}"));
}

// A report shows what the program held: with a umask that narrows nothing, in a folder every
// account may enter, the report folder and the report are still the program's account's alone.
TEST_F(ApmSystemTest, ReportIsForTheProgramsAccountAlone) {
    // The child inherits this mask, so the modes checked below come from the component's own calls
    // and not from a mask that happened to remove the other bits.
    const mode_t previous = ::umask(0);
    Crash();
    ::umask(previous);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(fs::status(folder_ / "crash").permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(reports[0]).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    std::string whyNot;
    const auto account = Vorn::Testing::ThrowawayAccount::Create(whyNot);
    // The mode checks have already run by now; where no account can be made, only the attempt to
    // read as another one is skipped.
    if (!account) {
        GTEST_SKIP() << whyNot;
    }
    const std::string report = reports[0].string();
    const std::string crashFolder = (folder_ / "crash").string();
    EXPECT_TRUE(Vorn::Testing::AsAccount(
        account->Uid(),
        [&] {
            // Cleared before each call so that an EACCES left from earlier cannot pass for a
            // refusal. Another error, such as ENOENT for a wrong path, does not count as one
            // either.
            errno = 0;
            const bool reportRefused = ::open(report.c_str(), O_RDONLY) < 0 && errno == EACCES;
            errno = 0;
            const bool listingRefused =
                ::opendir(crashFolder.c_str()) == nullptr && errno == EACCES;
            return reportRefused && listingRefused;
        },
        account->Gid()));
}

// A thread that acts for an account when it crashes (a display connection made as the session's
// user, a job run with the user's rights) cannot reach the report folder, which is the program's
// alone: the report is written all the same, as the program's.
TEST_F(ApmSystemTest, ACrashWhileActingForAnAccountLeavesAReport) {
    std::string whyNot;
    const auto account = Vorn::Testing::ThrowawayAccount::Create(whyNot);
    if (!account) {
        GTEST_SKIP() << whyNot;
    }
    // The handler has to get back to the program's ids from both kinds of switch: file-system ids
    // alone, and effective ids.
    for (const auto reach : {Vorn::IdentityReach::FileSystem, Vorn::IdentityReach::Effective}) {
        SCOPED_TRACE(reach == Vorn::IdentityReach::Effective ? "effective" : "file-system");
        // Each round needs an empty start, as exactly one report is expected; the component makes
        // the folder again when the child starts it.
        fs::remove_all(folder_ / "crash");
        const pid_t child = Crash([&] {
            // The identity is taken on a second thread after the component has started, so the ids
            // it stored at Install are the program's. raise signals the calling thread, so the
            // handler runs on the one that holds the account's identity.
            std::thread([&] {
                const Vorn::AccountIdentity identity(account->Uid(), account->Gid(),
                                                     {account->Gid()}, reach);
                // If the identity is not taken, the thread just ends, the child exits with 2 and
                // the expectations in Crash fail, rather than passing on a crash under the
                // program's own ids.
                if (identity.Taken()) {
                    ::raise(SIGSEGV);
                }
            }).join();
        });
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_THAT(reports[0].filename().string(),
                    testing::StartsWith("VellixService-" + std::to_string(child) + "-"));
        struct stat status {};
        ASSERT_EQ(::stat(reports[0].c_str(), &status), 0);
        // The parent never changed its ids, so its effective user is the one the child started
        // with. A report written as the account would show that account's uid.
        EXPECT_EQ(status.st_uid, ::geteuid());
        std::ifstream in(reports[0]);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_THAT(text.str(), HasSubstr("signal: 11 (SIGSEGV)\n"));
    }
}

TEST_F(ApmSystemTest, OffersItsTraceHookAndReportFolder) {
    Vorn::Component::Apm* apm = StartApm();
    ASSERT_NE(apm, nullptr);
    EXPECT_EQ(apm->GetReportFolder(), (folder_ / "crash").string());
    Vorn::PerformanceTraceHookType hook = apm->GetPerformanceTraceHook();
    ASSERT_NE(hook, nullptr);
    records.clear();
    // Set only around the one call, after clearing, so that lines logged while the component
    // started are not among the records.
    Vorn::SetLogHook(Capture);
    double elapsed = 2.5;
    hook(&elapsed, "bus", "publish");
    Vorn::SetLogHook(nullptr);
    EXPECT_THAT(records, testing::ElementsAre("0 trace bus/publish 2.5ms"));

    // Uninitialize puts the earlier signal handlers back while the library's code is still loaded,
    // Clear drops the manager's references, and only then may the library go. Unloaded first, a
    // handler or destructor could point into code that is gone; `apm` and `hook` must not be used
    // after this.
    manager_.Uninitialize();
    manager_.Clear();
    loader_.Unload();
}

}  // namespace
