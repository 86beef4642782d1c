/*
 * Tests UpgradeManager with a scripted service and a task runner supplied by the test, so no
 * download, setup or thread is involved. The tests start an upgrade, let the service answer at a
 * chosen moment and compare the states the state manager told with those expected. They cover how
 * results become states, that a second upgrade is refused while one runs, and that the manager is
 * free again after each kind of end.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libs/upgrade/upgrade_manager.h"

namespace {

using libs::upgrade::UpgradeManager;
using libs::upgrade::UpgradeService;

// A service whose results the test gives: Download answers at once with `download` when set,
// Setup keeps its callback for the test to answer.
class ScriptedService : public UpgradeService {
public:
    // Answers inside the call itself, so the manager learns of a refusal before it could go on to
    // Setup.
    void Download(const std::string& taskId, const std::string&, const std::string&,
                  const std::string&, const std::string& setupArgs,
                  DownloadCallback callback) override {
        calls.push_back("download " + taskId + " " + setupArgs);
        if (download) {
            callback(taskId, *download);
        }
    }
    void Setup(const std::string& taskId, const std::string&, const std::string&,
               const std::string&, const std::string&, SetupCallback callback) override {
        calls.push_back("setup " + taskId);
        setup = std::move(callback);
        setupId = taskId;
    }
    // Nothing needs polling here, since the test calls the callbacks itself.
    void CheckDownloadProgress() override {}
    void CheckSetUpProgress() override {}

    // Left empty, Download reports nothing and the manager goes on to Setup.
    std::optional<DownloadResult> download;
    SetupCallback setup;
    std::string setupId;
    std::vector<std::string> calls;
};

class UpgradeManagerTest : public testing::Test {
protected:
    void SetUp() override {
        // Records each state as it is told, so a test sees repeats and order and not just the
        // latest value.
        manager_.GetStateManager()->SetCallback([this](int state) { states_.push_back(state); });
    }
    bool Start(const std::string& id) {
        return manager_.StartUpgrade(id, "ServiceUpgrade", "u", "m", "/S");
    }

    // Has to stay above manager_: members are built in the order of their declaration, and
    // manager_ takes this pointer.
    std::shared_ptr<ScriptedService> service_ = std::make_shared<ScriptedService>();
    // Tasks run at once on the caller's thread.
    UpgradeManager manager_{service_, [](std::function<void()> task) {
                                task();
                                return true;
                            }};
    std::vector<int> states_;
};

TEST_F(UpgradeManagerTest, EachResultBecomesItsState) {
    // Each row sets just one of the two results: a download result ends the upgrade early, and an
    // empty one lets it reach setup.
    struct Case {
        std::optional<UpgradeService::DownloadResult> download;
        std::optional<UpgradeService::SetupResult> setup;
        int state;
    };
    const Case cases[] = {
        {UpgradeService::kDownloadFailed, std::nullopt, 5},
        {UpgradeService::kDownloadKind2, std::nullopt, 6},
        {UpgradeService::kDownloadKind3, std::nullopt, 7},
        {UpgradeService::kDownloadChecksum, std::nullopt, 5},
        {std::nullopt, UpgradeService::kSetupOk, 1},
        {std::nullopt, UpgradeService::kSetupFailed, 5},
        {std::nullopt, UpgradeService::kSetupKind2, 6},
        {std::nullopt, UpgradeService::kSetupKind3, 7},
    };
    for (const auto& c : cases) {
        // One manager serves all rows, so the records are emptied each time. A row that left the
        // manager busy would make the next Start fail.
        states_.clear();
        service_->calls.clear();
        service_->download = c.download;
        ASSERT_TRUE(Start("T"));
        if (c.setup) {
            ASSERT_TRUE(service_->setup);
            EXPECT_TRUE(states_.empty()) << "nothing is told before the result";
            service_->setup("T", *c.setup);
        } else {
            // A download refused at once ends the upgrade: no setup reports over it.
            EXPECT_EQ(service_->calls, std::vector<std::string>{"download T /S"});
        }
        EXPECT_EQ(states_, std::vector<int>{c.state});
        EXPECT_EQ(manager_.GetStateManager()->GetState(), c.state);
        EXPECT_FALSE(manager_.IsUpgrading());
    }
}

TEST_F(UpgradeManagerTest, OneUpgradeAtATimeAndEveryEndIsTold) {
    ASSERT_TRUE(Start("A"));
    EXPECT_FALSE(Start("B")) << "the first is still setting up";
    // The refused B must not reach the service at all, so only the calls for A are recorded.
    EXPECT_EQ(service_->calls, (std::vector<std::string>{"download A /S", "setup A"}));

    service_->setup("A", UpgradeService::kSetupFailed);
    ASSERT_TRUE(Start("C"));
    service_->setup("C", UpgradeService::kSetupFailed);
    EXPECT_EQ(states_, (std::vector<int>{5, 5})) << "a repeated failure is told again";
}

// When the runner refuses the task, StartUpgrade has to return false and give up its claim, or the
// start of B would be refused as a second upgrade.
TEST(UpgradeManager, ATaskThatCannotBePostedDoesNotBlockTheNext) {
    auto service = std::make_shared<ScriptedService>();
    bool accept = false;
    // Captures accept by reference, so the change below reaches the runner already inside the
    // manager.
    UpgradeManager manager(service, [&accept](std::function<void()> task) {
        if (accept) {
            task();
        }
        return accept;
    });
    EXPECT_FALSE(manager.StartUpgrade("A", "n", "u", "m", "/S"));
    accept = true;
    EXPECT_TRUE(manager.StartUpgrade("B", "n", "u", "m", "/S"));
}

}  // namespace
