/*
 * Drives the update library against a local HTTPS server, with small scripts as installers, and
 * checks what Progress tells, what the installer received and which folders are left. The suite
 * sets up the server and the common installers once; each test then gets a library and a folder of
 * its own. Most tests start tasks through Request and SetupProxy and poll with Outcome until they
 * end. Where a test needs a download caught half way, the server holds back the rest of the file,
 * so the moment does not depend on timing.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "vorn/test_support/eventually.h"
#include "vorn/test_support/inheritable_descriptors.h"
#include "vorn/test_support/recording_program.h"
#include "vorn/test_support/text_file.h"
#include "vorn/update/lib_zintu_update3.h"
#include "vorn/update_server/file_md5.h"
#include "vorn/update_server/rig_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace ZintuUpdate3;
using Vorn::Testing::Eventually;
using Vorn::Testing::RigAnswer;

// Installers the rig serves: the argument recorder, and two scripts that fail and hang.
class LibZintuUpdate3Test : public Vorn::Testing::UpdateServerRigTest {
protected:
    static void SetUpTestSuite() {
        // A variable of this program's, which an installer must not get; set before any thread
        // runs.
        setenv("VORN_RECORD_MARK", "of this program", 1);
        // The server has to be up first: the scripts below are written into its folder and served
        // by it.
        UpdateServerRigTest::SetUpTestSuite();
        Vorn::Testing::WriteRecordingProgram(Recorder(), VORN_RECORD_ARGS_PROGRAM,
                                               InstallerRecord());
        Serve("/recorder", Recorder());
        const std::string failing = Rig().Folder() + "/failing.sh";
        Vorn::Testing::WriteText(failing, "#!/bin/sh\nexit 3\n");
        Serve("/failing", failing);
        const std::string hanging = Rig().Folder() + "/hanging.sh";
        // exec puts sleep in the shell's place, so the kill at the time-out hits the sleeping
        // process itself and leaves no child of a dead shell behind.
        Vorn::Testing::WriteText(hanging, "#!/bin/sh\nexec sleep 60\n");
        Serve("/hanging", hanging);
    }
    static void TearDownTestSuite() {
        UpdateServerRigTest::TearDownTestSuite();
        unsetenv("VORN_RECORD_MARK");
    }
    static void Serve(const std::string& route, const std::string& file) {
        RigAnswer answer;
        answer.file = file;
        Rig().Route(route, answer);
    }

    static std::string Recorder() { return Rig().Folder() + "/recorder.sh"; }
    static std::string InstallerRecord() { return Rig().Folder() + "/installer-record.txt"; }

    void SetUp() override {
        UpdateServerRigTest::SetUp();
        // The test's name makes the folder unique, so tests cannot see each other's leftovers. The
        // installer's record has one path for the whole suite and is removed before each test
        // instead.
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        folder_ = Rig().Folder() + "/" + name;
        record_ = InstallerRecord();
        fs::remove(record_);
        library_ = std::make_unique<LibZintuUpdate3>(
            LibZintuUpdate3::Options{folder_, std::chrono::seconds(60)});
    }

    static SetupProxyReq Request(const std::string& key, const std::string& route,
                                 const std::string& md5) {
        SetupProxyReq request;
        request.task.key = key;
        request.key = key;
        request.url = Rig().HttpsUrl(route);
        request.md5 = md5;
        // No further attempts, so a failing download is reported after the first one, and no kept
        // package, so a folder that is still there has another reason. A test that needs other
        // arguments changes the returned request.
        request.downloadRetries = 0;
        request.keepPackage = 0;
        request.setupArgs = "/S";
        return request;
    }

    // Waits until the task ends; its last progress.
    std::pair<ProgressRes, ErrorRes> Outcome(const std::string& key) {
        ProgressRes progress;
        ErrorRes error;
        ProgressReq request;
        request.key = key;
        // The lambda fills progress and error by reference, so they hold the values of the last
        // poll. If the time runs out, the expectation fails but the test goes on with what was
        // seen last.
        EXPECT_TRUE(Eventually([&] {
            return library_->Progress(request, progress, error) &&
                   progress.result != kResultRunning;
        }));
        return {progress, error};
    }

    std::string folder_;
    std::string record_;
    std::unique_ptr<LibZintuUpdate3> library_;
};

// The installer runs as root with a fixed environment and descriptors 0 to 2: nothing of this
// program's reaches it, whose variables may be the desktop user's.
TEST_F(LibZintuUpdate3Test, RunsTheCheckedInstallerWithItsArgumentsTakenLiterally) {
    auto request = Request("T1", "/recorder", Vorn::Testing::FileMd5(Recorder()));
    // Splitting at white space alone gives five words: /S, $(touch, x);rm, 'a and b'. A shell
    // would have run the substitution and joined the quoted part, and the doubled spaces show that
    // no empty words arise.
    request.setupArgs = "/S  $(touch x);rm  'a b'";
    SetupProxyRes response;
    ErrorRes error;
    // Keeps descriptors open that a child would inherit, for as long as the installer runs; were
    // they passed on, the record would list more than 0, 1 and 2.
    Vorn::Testing::InheritableDescriptors held;
    ASSERT_TRUE(held.Opened());
    ASSERT_TRUE(library_->SetupProxy(request, response, error)) << error.message;

    const auto [progress, outcome] = Outcome("T1");
    EXPECT_EQ(progress.stage, kStageSetup);
    EXPECT_EQ(progress.result, kResultSuccess) << outcome.message;
    const std::string record = Vorn::Testing::ReadText(record_);
    EXPECT_NE(record.find("arg=/S\narg=$(touch\narg=x);rm\narg='a\narg=b'\nfds=0,1,2\n"),
              std::string::npos)
        << record;
    EXPECT_NE(record.find("\nenv PATH=/usr/sbin:/usr/bin:/sbin:/bin\n"), std::string::npos)
        << record;
    // The suite set this variable to "of this program"; the empty value in the record shows that
    // it did not reach the installer.
    EXPECT_NE(record.find("\nenv VORN_RECORD_MARK=\n"), std::string::npos) << record;
    EXPECT_FALSE(fs::exists(fs::path(folder_) / "T1"));  // the package was not to be kept
}

TEST_F(LibZintuUpdate3Test, RefusesTasksItCannotRunSafely) {
    const std::string md5 = Vorn::Testing::FileMd5(Recorder());
    SetupProxyRes response;
    ErrorRes error;
    // Takes the key that a case below asks for again. The order matters but the timing does not: a
    // key stays in use even after its task has ended.
    ASSERT_TRUE(library_->SetupProxy(Request("K", "/recorder", md5), response, error));

    struct Case {
        const char* what;
        SetupProxyReq request;
    };
    // The false digest replaces the first 6 characters with "../../" and keeps the other 26, so it
    // still has 32 characters and only a check of the digits can refuse it.
    Case cases[] = {
        {"plain HTTP", Request("A", "/recorder", md5)},
        {"no digest", Request("B", "/recorder", "")},
        {"a digest that is no digest", Request("C", "/recorder", "../../" + md5.substr(6))},
        {"no key", Request("", "/recorder", md5)},
        {"a key that names another folder", Request("..", "/recorder", md5)},
        {"a key in use", Request("K", "/recorder", md5)},
    };
    // Request builds HTTPS addresses only, so the first case gets its plain one afterwards.
    cases[0].request.url = Rig().HttpUrl("/recorder");
    for (const auto& c : cases) {
        ErrorRes refused;
        EXPECT_FALSE(library_->SetupProxy(c.request, response, refused)) << c.what;
        EXPECT_EQ(refused.code, kErrorInvalidRequest) << c.what;
    }
    ProgressReq unknown;
    // This key was refused above, and a refused task leaves no entry for Progress to find.
    unknown.key = "A";
    ProgressRes progress;
    EXPECT_FALSE(library_->Progress(unknown, progress, error));
    EXPECT_EQ(error.code, kErrorUnknownTask);
    // Lets the accepted task come to its end, so that it is not cut short when the library is
    // destroyed.
    Outcome("K");
}

// A failed task leaves no folder behind.
TEST_F(LibZintuUpdate3Test, ReportsEachFailureWithItsStageAndCode) {
    // 1048576 bytes, the bound on an installer's size for the library made below.
    constexpr std::uint64_t kBound = 1 << 20;
    RigAnswer announced = RigAnswer::Text(200, "");
    // Above the bound and also above what 32 bits can hold (4294967295).
    announced.announcedLength = 6000000000;
    announced.stallAfterBytes = 0;
    Rig().Route("/announced", announced);
    RigAnswer endless = RigAnswer::Text(200, "");
    // Here the received bytes have to show that the file is too large, not an announced size.
    endless.endless = true;
    Rig().Route("/endless", endless);
    struct Case {
        const char* key;
        const char* route;
        std::string md5;
        int stage;
        int code;
    };
    // The stage is the last one a task reached: a failed download stays at kStageDownload, and
    // only an installer that was started and failed gets to kStageSetup here.
    const Case cases[] = {
        {"mismatch", "/recorder", std::string(32, '0'), kStageDownload, kErrorChecksum},
        {"missing", "/nothing-here", std::string(32, '0'), kStageDownload, kErrorDownload},
        {"failing", "/failing", Vorn::Testing::FileMd5(Rig().Folder() + "/failing.sh"), kStageSetup,
         kErrorSetupFailed},
        {"hanging", "/hanging", Vorn::Testing::FileMd5(Rig().Folder() + "/hanging.sh"), kStageSetup,
         kErrorSetupFailed},
        {"announced too large", "/announced", std::string(32, '0'), kStageDownload, kErrorTooLarge},
        {"chunked without end", "/endless", std::string(32, '0'), kStageDownload, kErrorTooLarge},
    };
    // A short setup limit ends the hanging installer; the failing one fails either way.
    library_ = std::make_unique<LibZintuUpdate3>(
        LibZintuUpdate3::Options{folder_, std::chrono::milliseconds(500), kBound});
    // All tasks are started before the first is waited for, so they run side by side, each on its
    // own thread and in its own folder.
    for (const auto& c : cases) {
        SetupProxyRes response;
        ErrorRes error;
        ASSERT_TRUE(library_->SetupProxy(Request(c.key, c.route, c.md5), response, error));
    }
    for (const auto& c : cases) {
        const auto [progress, error] = Outcome(c.key);
        EXPECT_EQ(progress.result, kResultFailure) << c.key;
        EXPECT_EQ(progress.stage, c.stage) << c.key;
        EXPECT_EQ(error.code, c.code) << c.key << ": " << error.message;
        // Can be checked without waiting, because the folder is removed before the result is told.
        EXPECT_FALSE(fs::exists(fs::path(folder_) / c.key)) << c.key;
    }
    // The mismatch case downloads the recorder itself, which would have written this file if it
    // had run.
    EXPECT_FALSE(fs::exists(record_));  // nothing unchecked ran
}

// The library stops while one task downloads and another's installer runs: only the running
// installer keeps its folder.
TEST_F(LibZintuUpdate3Test, StoppingKeepsOnlyTheFolderOfAnInstallerThatStillRuns) {
    const std::string lingering = Rig().Folder() + "/lingering.sh";
    // Long enough to outlive the library's stop, short enough to end by itself soon after the
    // test.
    Vorn::Testing::WriteText(lingering, "#!/bin/sh\nexec sleep 5\n");
    Serve("/lingering", lingering);
    RigAnswer held;
    held.file = VORN_RECORD_ARGS_PROGRAM;
    // With half of the file held back, the download has progress to show but cannot finish before
    // the stop.
    held.holdAfterBytes = fs::file_size(VORN_RECORD_ARGS_PROGRAM) / 2;
    Rig().Route("/held-at-stop", held);
    SetupProxyRes response;
    ErrorRes error;
    ASSERT_TRUE(library_->SetupProxy(
        Request("installing", "/lingering", Vorn::Testing::FileMd5(lingering)), response, error));
    ASSERT_TRUE(library_->SetupProxy(
        Request("downloading", "/held-at-stop", Vorn::Testing::FileMd5(VORN_RECORD_ARGS_PROGRAM)),
        response, error));
    auto progressOf = [&](const char* key) {
        ProgressReq request;
        request.key = key;
        ProgressRes progress;
        library_->Progress(request, progress, error);
        return progress;
    };
    // Both tasks must be at their place before the stop. kStageSetup is told shortly before the
    // installer is spawned, but a stop in that gap gives the same result: RunInstaller spawns
    // first and looks at the stop descriptor afterwards.
    ASSERT_TRUE(Eventually([&] {
        return progressOf("installing").stage == kStageSetup &&
               progressOf("downloading").percent > 0;
    }));

    // The destructor joins the task threads, and these remove their folders before they end, so
    // the checks below need no waiting.
    library_.reset();
    // The request did not ask to keep the package, so the folder is there only because the
    // installer was left running.
    EXPECT_TRUE(fs::exists(fs::path(folder_) / "installing" / "installer"));
    EXPECT_FALSE(fs::exists(fs::path(folder_) / "downloading"));
}

// The rig holds back the second half of the installer, so each download is seen half done.
TEST_F(LibZintuUpdate3Test, TellsHowMuchIsDownloadedAndAHundredOnlyForAGoodInstaller) {
    const std::uint64_t size = fs::file_size(Recorder());
    const std::uint64_t held = size / 2;
    // The same whole-number division as in the library, so the two agree exactly: for 301 bytes,
    // 150 are sent and both give 49.
    const int halfWay = static_cast<int>(held * 100 / size);
    struct Case {
        const char* key;
        std::string md5;
        int result;
    };
    const Case cases[] = {
        {"good", Vorn::Testing::FileMd5(Recorder()), kResultSuccess},
        {"tampered", std::string(32, 'a'), kResultFailure},
    };
    for (const auto& c : cases) {
        // Each case has a route of its own, so releasing one download does not release the other.
        const std::string route = std::string("/held-") + c.key;
        RigAnswer answer;
        answer.file = Recorder();
        answer.holdAfterBytes = held;
        Rig().Route(route, answer);
        SetupProxyRes response;
        ErrorRes error;
        ASSERT_TRUE(library_->SetupProxy(Request(c.key, route, c.md5), response, error));

        ProgressReq request;
        request.key = c.key;
        ProgressRes progress;
        std::vector<int> told;
        // Polls until done() holds and notes each percentage on the way; told spans both calls
        // below, so the order is checked across the whole task.
        auto follow = [&](auto done) {
            return Eventually([&] {
                if (!library_->Progress(request, progress, error))
                    return false;
                told.push_back(progress.percent);
                return done();
            });
        };
        // The value stays at this share until the release, so polling cannot miss it.
        EXPECT_TRUE(follow([&] { return progress.percent == halfWay; })) << c.key;
        EXPECT_EQ(progress.result, kResultRunning) << c.key;
        EXPECT_EQ(progress.stage, kStageDownload) << c.key;
        Rig().Release(route);
        EXPECT_TRUE(follow([&] { return progress.result != kResultRunning; })) << c.key;

        EXPECT_EQ(progress.result, c.result) << c.key << ": " << error.message;
        // Equal neighbours count as sorted, so this asks only that the percentage does not go
        // down.
        EXPECT_TRUE(std::is_sorted(told.begin(), told.end())) << c.key;
        // The tampered download arrives completely too, but stays at 99 because its digest does
        // not match.
        EXPECT_EQ(progress.percent, c.result == kResultSuccess ? 100 : 99) << c.key;
    }
}

}  // namespace
