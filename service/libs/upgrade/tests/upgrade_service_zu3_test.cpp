/*
 * Tests UpgradeServiceZu3 first for its mapping of error codes and then with whole tasks run
 * through the real library against a test server. The fixture takes the place of the timer: arming
 * only stores the callback, and the test decides when a check runs. Callback results are kept as
 * texts of id and number, and the installer leaves a record of its run, so each test can compare
 * what was told with what was done.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "libs/upgrade/upgrade_service_zu3.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/recording_program.h"
#include "vorn/test_support/text_file.h"
#include "vorn/update/lib_zintu_update3.h"
#include "vorn/update_server/file_md5.h"
#include "vorn/update_server/log_capture.h"
#include "vorn/update_server/rig_fixture.h"

namespace {

using libs::upgrade::UpgradeService;
using libs::upgrade::UpgradeServiceZu3;
using Vorn::Testing::Eventually;

TEST(UpgradeServiceZu3Codes, EachLibraryErrorGivesItsResults) {
    struct Case {
        int code;
        UpgradeService::DownloadResult download;
        UpgradeService::SetupResult setup;
    };
    // The rows cover every case label plus 1 and 2001, which take the default. 2003 is the code
    // with a download result of its own but no matching setup result.
    const Case cases[] = {
        {0, UpgradeService::kDownloadKind3, UpgradeService::kSetupKind3},
        {3, UpgradeService::kDownloadKind3, UpgradeService::kSetupKind3},
        {5, UpgradeService::kDownloadKind3, UpgradeService::kSetupKind3},
        {6, UpgradeService::kDownloadKind3, UpgradeService::kSetupKind3},
        {4, UpgradeService::kDownloadKind2, UpgradeService::kSetupKind2},
        {2000, UpgradeService::kDownloadKind2, UpgradeService::kSetupKind2},
        {2003, UpgradeService::kDownloadChecksum, UpgradeService::kSetupFailed},
        {1, UpgradeService::kDownloadFailed, UpgradeService::kSetupFailed},
        {2001, UpgradeService::kDownloadFailed, UpgradeService::kSetupFailed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpgradeServiceZu3::DownloadResultOf(c.code), c.download) << c.code;
        EXPECT_EQ(UpgradeServiceZu3::SetupResultOf(c.code), c.setup) << c.code;
    }
}

// The service over the real library and the rig, with the check timer played by the test: each
// Tick runs what the timer was last armed with.
class UpgradeServiceZu3Test : public Vorn::Testing::UpdateServerRigTest {
protected:
    static void SetUpTestSuite() {
        // The base class goes first, because Installer and the route below already need the rig.
        // All tests of the suite share this installer and route.
        UpdateServerRigTest::SetUpTestSuite();
        // The installer writes the arguments it was started with to the record, which shows
        // whether it ran and how.
        Vorn::Testing::WriteRecordingProgram(Installer(), VORN_RECORD_ARGS_PROGRAM,
                                               InstallerRecord());
        Vorn::Testing::RigAnswer installer;
        installer.file = Installer();
        Rig().Route("/setup", installer);
    }
    static std::string Installer() { return Rig().Folder() + "/setup.sh"; }
    static std::string InstallerRecord() { return Rig().Folder() + "/installer-record.txt"; }

    void SetUp() override {
        UpdateServerRigTest::SetUp();
        // The test name becomes the library's folder, so no test finds library files left by
        // another.
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        record_ = InstallerRecord();
        // The record path is shared by the suite; without this a test could read the run of an
        // earlier one.
        std::remove(record_.c_str());
        // The service has to live in a shared_ptr, as its timer callback reaches it through
        // weak_from_this.
        service_ = std::make_shared<UpgradeServiceZu3>(
            std::make_shared<ZintuUpdate3::LibZintuUpdate3>(
                ZintuUpdate3::LibZintuUpdate3::Options{Rig().Folder() + "/" + name}),
            [this](std::function<void()> callback) {
                std::lock_guard<std::mutex> lock(mutex_);
                armed_ = std::move(callback);
                ++arms_;
            });
    }
    // Runs the armed timer once; false when it was not armed.
    bool Tick() {
        std::function<void()> callback;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The swap leaves armed_ empty, so a callback runs once per arming. It must run after
            // the lock is released, because a check with tasks left arms again and takes this same
            // mutex.
            callback.swap(armed_);
        }
        if (callback) {
            callback();
        }
        return static_cast<bool>(callback);
    }
    // Calls Setup right after Download without waiting for the package; the service only needs the
    // task to be filed. The empty texts given to Setup are ignored there.
    void Start(const std::string& md5) {
        service_->Download("T", "ServiceUpgrade", Rig().HttpsUrl("/setup"), md5, "/S",
                           [this](const std::string& id, UpgradeService::DownloadResult result) {
                               downloads_.push_back(id + " " + std::to_string(result));
                           });
        service_->Setup("T", "ServiceUpgrade", "", "", "",
                        [this](const std::string& id, UpgradeService::SetupResult result) {
                            setups_.push_back(id + " " + std::to_string(result));
                        });
    }

    std::string record_;
    std::shared_ptr<UpgradeServiceZu3> service_;
    std::mutex mutex_;
    std::function<void()> armed_;
    int arms_ = 0;
    std::vector<std::string> downloads_;
    std::vector<std::string> setups_;
};

TEST_F(UpgradeServiceZu3Test, SetsUpTheCheckedInstallerAndStopsPollingWhenDone) {
    Start(Vorn::Testing::FileMd5(Installer()));
    // Each try runs one check. Tick gives false when the timer was not armed, so polling that
    // stops too early fails the test instead of passing.
    ASSERT_TRUE(Eventually([&] { return Tick() && !setups_.empty(); }));
    EXPECT_EQ(setups_, std::vector<std::string>{"T 0"});
    EXPECT_TRUE(downloads_.empty());
    EXPECT_NE(Vorn::Testing::ReadText(record_).find("arg=/S\n"), std::string::npos);
    EXPECT_EQ(service_->TaskCount(), 0u);
    EXPECT_FALSE(Tick()) << "no task left: the timer is not armed again";
}

TEST_F(UpgradeServiceZu3Test, AFailedDownloadIsToldOnceAndNeverSetUp) {
    // A digest of the right length that does not match the installer, so the failure belongs to
    // the download and not to the setup.
    Start(std::string(32, 'c'));
    ASSERT_TRUE(Eventually([&] { return Tick() && service_->TaskCount() == 0; }));
    // One entry is expected although both checks of a run can see the failure. The setup callback
    // stays silent, since a failure outside the setup stage goes to the download callback alone.
    EXPECT_EQ(downloads_, std::vector<std::string>{"T 4"});
    EXPECT_TRUE(setups_.empty());
    EXPECT_FALSE(Tick());
}

// The digest is right and only the plain HTTP address differs from Start, so the library refuses
// the task inside Download. Nothing is filed, Setup answers with a failure at once, and the timer
// is never armed.
TEST_F(UpgradeServiceZu3Test, ARefusedTaskIsToldAndItsSetupAsksForADownloadFirst) {
    Vorn::Testing::LogCapture logs;
    service_->Download("T", "ServiceUpgrade", Rig().HttpUrl("/setup"),
                       Vorn::Testing::FileMd5(Installer()), "/S",
                       [this](const std::string& id, UpgradeService::DownloadResult result) {
                           downloads_.push_back(id + " " + std::to_string(result));
                       });
    service_->Setup("T", "ServiceUpgrade", "", "", "",
                    [this](const std::string& id, UpgradeService::SetupResult result) {
                        setups_.push_back(id + " " + std::to_string(result));
                    });
    EXPECT_EQ(downloads_, std::vector<std::string>{"T 1"});
    EXPECT_EQ(setups_, std::vector<std::string>{"T 1"});
    EXPECT_TRUE(logs.Has(3, "please call download first"));
    EXPECT_EQ(arms_, 0);
    EXPECT_TRUE(Vorn::Testing::ReadText(record_).empty());
}

}  // namespace
