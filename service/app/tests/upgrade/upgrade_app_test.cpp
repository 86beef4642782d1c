/*
 * Exercises UpgradeApp with a real UpgradeManager and version check against a local update server,
 * but with a service that only records what it is told to install. A connecting client makes the
 * app post a version check through PostCheck, and the result goes out as a push and is remembered
 * for the routes. Whether that check runs at once, waits for the test or is refused depends on
 * checks_, so the background behaviour is tested without threads. An upgrade stays open until the
 * test calls finish on the service.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/http_message.h"
#include "libs/upgrade/upgrade_manager.h"
#include "libs/upgrade/version_info.h"
#include "receiver/fake_links.h"
#include "upgrade/upgrade_app.h"
#include "vorn/config/memory_configuration.h"
#include "vorn/subsystem/subsystem_manager.h"
#include "vorn/update_server/rig_fixture.h"

namespace {

using libs::upgrade::UpgradeService;
using Vorn::Testing::RigAnswer;

constexpr const char* kAppKey = "fedcba9876543210fedcba9876543210fedcba98";
constexpr const char* kMd5 = "00112233445566778899aabbccddeeff";

// Notes each task and keeps the setup callback for the test to answer.
class NotingService : public UpgradeService {
public:
    // Drops the download callback and records the arguments as one text, so the test can compare
    // name, address, digest and setup arguments together.
    void Download(const std::string&, const std::string& name, const std::string& url,
                  const std::string& md5, const std::string& setupArgs, DownloadCallback) override {
        tasks.push_back(name + " " + url + " " + md5 + " " + setupArgs);
    }
    void Setup(const std::string& id, const std::string&, const std::string&, const std::string&,
               const std::string&, SetupCallback callback) override {
        // Captures the id and the callback by value, because the references end with this call
        // while the test answers later. Until Setup has been called, finish is empty, and calling
        // it would throw std::bad_function_call.
        finish = [id, callback](SetupResult result) { callback(id, result); };
    }
    void CheckDownloadProgress() override {}
    void CheckSetUpProgress() override {}

    std::vector<std::string> tasks;
    std::function<void(SetupResult)> finish;
};

class UpgradeAppTest : public Vorn::Testing::UpdateServerRigTest {
protected:
    // The base class goes first because the rig's host is needed for the configuration, and the
    // configuration has to be filled before the subsystem is initialized with it.
    void SetUp() override {
        UpdateServerRigTest::SetUp();
        configuration_.SetString("UPDATE.HOST", Rig().HttpsHost());
        configuration_.SetString("UPDATE.APPKEY", kAppKey);
        auto manager = std::make_shared<libs::upgrade::UpgradeManager>(
            service_, [](std::function<void()> task) {
                // Runs the manager's tasks inline and reports them as accepted, so the recorded
                // task is there as soon as OnUpgrade returns.
                task();
                return true;
            });
        app_ = std::make_shared<UpgradeApp>(
            local_, UpgradeApp::Parts{
                        manager, std::make_shared<libs::upgrade::VersionInfo>(kAppKey, "1.0.0.0"),
                        [this](std::function<void()> check) { return PostCheck(check); }});
        subsystems_.Add(app_);
        subsystems_.Initialize(configuration_);
    }
    void TearDown() override { subsystems_.Uninitialize(); }

    // What becomes of the version checks the app posts.
    enum class Checks { kRunAtOnce, kHold, kRefuse };
    // Returns whether the check was accepted. The app depends on this: after false it must not
    // wait for a result, as the refused check never runs.
    bool PostCheck(const std::function<void()>& check) {
        switch (checks_) {
            case Checks::kRunAtOnce:
                check();
                return true;
            case Checks::kHold:
                heldChecks_.push_back(check);
                return true;
            case Checks::kRefuse:
                break;
        }
        return false;
    }

    // Takes a pointer to a member function, so one helper calls either route handler directly,
    // without an HTTP server.
    app::common::HttpResponseData Call(void (UpgradeApp::*route)(
        const app::common::HttpRequestData&, app::common::HttpResponseData&)) {
        app::common::HttpRequestData request;
        request.traceId = "T";
        app::common::HttpResponseData reply;
        ((*app_).*route)(request, reply);
        return reply;
    }
    void Announce(bool update) {
        Rig().Route(
            "/api/v1/update",
            RigAnswer::Text(
                200, update ? std::string(R"({"hasUpdate":true,"targetVersionCode":"2.0.0.0",)") +
                                  R"("downloadUrl":"https://files.invalid/s.bin",)" +
                                  R"("fileMd5":")" + kMd5 + R"(","name":"s"})"
                            : R"({"hasUpdate":false})"));
    }

    Vorn::MemoryConfiguration configuration_;
    Vorn::SubsystemManager subsystems_;
    std::shared_ptr<app::testing::FakeLocalInterface> local_ =
        std::make_shared<app::testing::FakeLocalInterface>();
    std::shared_ptr<NotingService> service_ = std::make_shared<NotingService>();
    std::shared_ptr<UpgradeApp> app_;
    Checks checks_ = Checks::kRunAtOnce;
    std::vector<std::function<void()>> heldChecks_;
};

TEST_F(UpgradeAppTest, ReportsVersionsAndStartsOnlyAnOfferedUpgradeOneAtATime) {
    // No client has connected, so no check has run: the local version is known, the latest is
    // empty, and that does not count as a failed check.
    auto reply = Call(&UpgradeApp::OnGetUpgradeVersion);
    EXPECT_EQ(reply.code, "000000");
    EXPECT_EQ(
        reply.data.dump(),
        R"({"checkFailed":false,"latestVersion":"","localVersion":"1.0.0.0","upgradeable":false})");
    EXPECT_EQ(Call(&UpgradeApp::OnUpgrade).code, "000010") << "nothing offered yet";

    Announce(true);
    // The check runs inside Open here, so its push can be read on the next line.
    local_->Open();
    const std::string offered =
        R"({"checkFailed":false,"latestVersion":"2.0.0.0","localVersion":"1.0.0.0",)"
        R"("upgradeable":true})";
    EXPECT_EQ(local_->PushesOf("/upgradeVersion"), std::vector<std::string>{offered});
    EXPECT_EQ(Call(&UpgradeApp::OnGetUpgradeVersion).data.dump(), offered);

    EXPECT_EQ(Call(&UpgradeApp::OnUpgrade).code, "000000");
    EXPECT_EQ(service_->tasks,
              std::vector<std::string>{std::string("ServiceUpgrade https://files.invalid/s.bin ") +
                                       kMd5 + " /S"});
    EXPECT_TRUE(local_->PushesOf("/upgradeState").empty()) << "no state marks the start";
    EXPECT_EQ(Call(&UpgradeApp::OnUpgrade).code, "000010") << "one upgrade at a time";
    EXPECT_EQ(service_->tasks.size(), 1u);

    // A setup that ends with this result is pushed as state 7 and also ends the running upgrade.
    service_->finish(UpgradeService::kSetupKind3);
    EXPECT_EQ(local_->PushesOf("/upgradeState"), std::vector<std::string>{R"({"state":7})"});
    local_->ClearPushes();
    local_->Open();  // the failure, not the version, for every later client
    EXPECT_EQ(local_->PushesOf("/upgradeState"), std::vector<std::string>{R"({"state":7})"});
    EXPECT_TRUE(local_->PushesOf("/upgradeVersion").empty());

    Announce(false);
    local_->Open();
    // After a failed upgrade a new one could start again, but this client's check brought an
    // answer without an update, which replaces the earlier offer.
    EXPECT_EQ(Call(&UpgradeApp::OnUpgrade).code, "000010") << "the offer was withdrawn";
    EXPECT_EQ(service_->tasks.size(), 1u);
}

// The check runs away from the connecting thread, one at a time: clients that connect while it
// runs hear its result, which is pushed to every client.
TEST_F(UpgradeAppTest, ChecksInTheBackgroundOnceForClientsThatConnectMeanwhile) {
    Announce(true);
    checks_ = Checks::kHold;
    local_->Open();
    local_->Open();
    // Two clients connected but one check was posted: the second joins the check already pending.
    EXPECT_EQ(heldChecks_.size(), 1u);
    EXPECT_TRUE(Rig().Requests().empty()) << "the update server is asked on the worker only";
    EXPECT_TRUE(local_->Pushes().empty());

    // Stands in for the worker. Only now is the server asked, and the one result is pushed once
    // for both clients.
    heldChecks_[0]();
    EXPECT_EQ(Rig().Requests().size(), 1u);
    EXPECT_EQ(local_->PushesOf("/upgradeVersion").size(), 1u);

    local_->Open();  // the check has landed: a new client starts the next one
    ASSERT_EQ(heldChecks_.size(), 2u);
    heldChecks_[1]();
    EXPECT_EQ(Rig().Requests().size(), 2u);

    // Without a worker the update server is not asked; the client hears the last answer, and the
    // next client tries again.
    checks_ = Checks::kRefuse;
    local_->ClearPushes();
    local_->Open();
    local_->Open();
    EXPECT_EQ(Rig().Requests().size(), 2u);
    // One push for each of the two clients. A refused check must not stay marked as running, or
    // the second client would wait for a result that never comes.
    EXPECT_EQ(local_->PushesOf("/upgradeVersion").size(), 2u);
}

// A check that gets no usable answer says so, beside the offer of the last good answer; the next
// good answer clears the mark.
TEST_F(UpgradeAppTest, AFailedCheckIsToldApartFromAnUpToDateProgram) {
    // Takes the zero-based number of a push and also expects it to be the newest, so
    // checkFailed(1) requires exactly two pushes. If it is missing, a null JSON value is returned,
    // which equals neither true nor false, so the caller's comparison fails without reading past
    // the end.
    auto checkFailed = [&](std::size_t push) {
        const auto pushes = local_->PushesOf("/upgradeVersion");
        EXPECT_EQ(pushes.size(), push + 1);
        return push < pushes.size() ? nlohmann::json::parse(pushes[push])["checkFailed"]
                                    : nlohmann::json();
    };
    Rig().Route("/api/v1/update", RigAnswer::Text(503, "down"));
    local_->Open();
    EXPECT_EQ(checkFailed(0), true);
    // The route tells the same as the push, so a client that asks later also learns of the
    // failure.
    EXPECT_EQ(Call(&UpgradeApp::OnGetUpgradeVersion).data["checkFailed"], true);

    Announce(true);
    local_->Open();
    EXPECT_EQ(checkFailed(1), false);

    // Status 200 with a body that is not JSON counts as a failed check, just like the 503 above.
    Rig().Route("/api/v1/update", RigAnswer::Text(200, "<html>"));
    local_->Open();
    EXPECT_EQ(checkFailed(2), true);
    // checkFailed and upgradeable are both true in this push: the failure marks the check but does
    // not take back the offer of 2.0.0.0.
    EXPECT_EQ(nlohmann::json::parse(local_->PushesOf("/upgradeVersion")[2])["upgradeable"], true)
        << "the earlier offer stays";

    Announce(false);
    local_->Open();
    // An answer without an update is still a good answer, so it clears the mark.
    EXPECT_EQ(checkFailed(3), false);
}

}  // namespace
