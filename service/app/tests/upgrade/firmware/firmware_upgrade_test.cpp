/*
 * Drives the firmware upgrade from the version check through download and unpacking to the
 * transfer, with a fake dongle on one side and a local update server on the other. A version reply
 * from a connected pen makes the subsystem ask the server, a post then starts the upgrade that was
 * offered, and progress is read back from the pushes recorded for local clients. A post is refused
 * until a check has brought an offer, so the tests announce a package first, then report a
 * version, then post. The rig is shared by the whole suite, while the data folder and the
 * subsystem are new for each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/http_message.h"
#include "receiver/switcher_fixture.h"
#include "upgrade/firmware/firmware_upgrade.h"
#include "vorn/http_client/http_client.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/text_file.h"
#include "vorn/update_server/file_md5.h"
#include "vorn/update_server/log_capture.h"
#include "vorn/update_server/update_server_rig.h"
#include "vorn/zip_testing/zip_maker.h"

namespace app {
namespace testing {
namespace {

namespace fs = std::filesystem;
using upgrade::firmware::FirmwareUpgrade;
using Vorn::Testing::Eventually;
using Vorn::Testing::RigAnswer;
using Vorn::Testing::UpdateServerRig;

constexpr const char* kAppKey = "fedcba9876543210fedcba9876543210fedcba98";
// The packages the tests serve are far smaller; the rig's endless answers pass it at once.
constexpr std::uint64_t kPackageBound = 1 << 20;

std::vector<std::uint8_t> VersionPayload(std::uint8_t major, std::uint8_t minor,
                                         std::uint8_t patch) {
    std::vector<std::uint8_t> payload(60, 0);
    payload[0] = 5;  // version reply
    payload[1] = 3;
    payload[3] = major;
    payload[4] = minor;
    payload[5] = patch;
    return payload;
}

// The subsystem on a switcher over fake transports, asking the update server rig; the tests call
// the route's handler directly.
class FirmwareUpgradeTest : public SwitcherFixture {
protected:
    // The rig is created once for the suite, and its CA file has to be registered before the first
    // HTTPS request, or the client would not accept the rig's certificate.
    static void SetUpTestSuite() {
        rig_ = std::make_unique<UpdateServerRig>();
        ASSERT_TRUE(Quenby::SetAdditionalCaFile(rig_->CaFile()));
    }
    static void TearDownTestSuite() {
        // The CA file setting is withdrawn before the rig that supplied the file is destroyed.
        Quenby::SetAdditionalCaFile("");
        rig_.reset();
    }

    void SetUp() override {
        // The rig outlives the single test, so its recorded requests are cleared here; otherwise
        // the exact request counts below would include those of earlier tests. Routes are not
        // cleared, so a test has to set the ones it relies on.
        rig_->ClearRequests();
        dongle->plugged = 0;
        Configuration().SetString("application.datapath", data_.Root());
        Configuration().SetString("UPDATE.HOST", rig_->HttpsHost());
        Configuration().SetString("UPDATE.APPKEY", kAppKey);
        firmware = std::make_shared<FirmwareUpgrade>(switcher, kPackageBound);
        // Keeps a transfer that gets no reply from holding up the suite. The test that ends a
        // transfer by disconnecting replaces this with a much longer time.
        firmware->SetDfuResponseTimeout(std::chrono::milliseconds(500));
        switcher->AddReceiver(libs::common::receiver::Receiver::Type::Pen,
                              firmware->GetReceiverPen());
        switcher->AddReceiver(libs::common::receiver::Receiver::Type::Dfu,
                              firmware->GetReceiverDFU());
    }
    // Left to the tests instead of SetUp, because some must change the timeout or put files into
    // the data folder before the subsystem initializes.
    void Start() { StartAll({switcher, firmware}); }

    common::HttpResponseData Post() {
        common::HttpRequestData request;
        request.traceId = "T";
        common::HttpResponseData reply;
        firmware->OnFirmwareUpgrade(request, reply);
        return reply;
    }
    // The server announces firmware at the route, with the digest of that file.
    void Announce(const std::string& route, const std::string& md5) {
        rig_->Route(
            "/api/v1/update",
            RigAnswer::Text(200, R"({"hasUpdate":true,"targetVersionCode":"2.0.0",)"
                                 R"("downloadUrl":")" +
                                     rig_->HttpsUrl(route) + R"(","fileMd5":")" + md5 + R"("})"));
    }
    // Serves a file made by the test under the route; its digest.
    std::string Serve(const std::string& route, const std::string& file) {
        RigAnswer answer;
        answer.file = file;
        rig_->Route(route, answer);
        return Vorn::Testing::FileMd5(file);
    }
    // The connection has to come first, since a version that arrives with no pen connected starts
    // no check. The tests look at requests and pushes right after this call, so they rely on the
    // check being finished when Deliver returns.
    void ConnectAndReportVersion(int from) {
        Reply(*dongle, true, from);
        dongle->Deliver(VersionPayload(1, 2, 3));
    }
    // Waits until the upgrade is over; the states it pushed.
    // The pushed upgrade states once the upgrade is idle again and `count` of them arrived: the
    // idle state is taken before the last state is pushed.
    std::vector<std::string> UpgradeStates(std::size_t count) {
        // Both conditions are needed: the count alone could be reached while the upgrade is still
        // running, and idle alone could be seen before the last push. On a time-out the
        // expectation fails but the states so far are still returned, so the caller's comparison
        // shows where it stopped.
        EXPECT_TRUE(Eventually([&] {
            return local->PushesOf("/firmwareUpgradeState").size() >= count &&
                   firmware->RememberedState() == FirmwareUpgrade::kIdle;
        }));
        return local->PushesOf("/firmwareUpgradeState");
    }

    static std::unique_ptr<UpdateServerRig> rig_;
    Vorn::Testing::TempFolder data_{"firmware-upgrade"};
    std::shared_ptr<FirmwareUpgrade> firmware;
};

std::unique_ptr<UpdateServerRig> FirmwareUpgradeTest::rig_;

// Pushes are compared as text, so this must match the pushed JSON exactly; State(2) gives
// {"state":2}.
std::string State(int state) {
    return R"({"state":)" + std::to_string(state) + "}";
}

TEST_F(FirmwareUpgradeTest, ChecksTheReportedVersionAndStartsOnlyWhatTheServerOffers) {
    Start();
    auto reply = Post();
    EXPECT_EQ(reply.code, "000010");
    EXPECT_EQ(reply.message, "未进行版本检测");
    dongle->Deliver(VersionPayload(1, 0, 0));  // no pen connected: nothing to check
    EXPECT_TRUE(rig_->Requests().empty());

    rig_->Route("/api/v1/update", RigAnswer::Text(200, R"({"hasUpdate":false})"));
    ConnectAndReportVersion(1);
    const auto requests = rig_->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].query.find("versionCode=1.2.3.0"), std::string::npos);
    EXPECT_NE(requests[0].query.find("resourceTag=vellix_firmware_qx1_tavik"), std::string::npos);
    const std::string noUpdate =
        R"({"checkFailed":false,"latestVersion":"","localVersion":"1.2.3.0","upgradeable":false})";
    EXPECT_EQ(local->PushesOf("/firmwareVersion"), std::vector<std::string>{noUpdate});

    reply = Post();  // nothing to download
    EXPECT_EQ(reply.code, "000010");
    // Still the one request from the version check: a refused post does not ask the server again.
    EXPECT_EQ(rig_->Requests().size(), 1u);
    EXPECT_TRUE(local->PushesOf("/firmwareUpgradeState").empty());

    local->ClearPushes();
    // A client that connects later is told the remembered version result, and no upgrade state,
    // since no upgrade has run.
    local->Open();
    EXPECT_EQ(local->PushesOf("/firmwareVersion"), std::vector<std::string>{noUpdate});
    EXPECT_TRUE(local->PushesOf("/firmwareUpgradeState").empty());
}

// The expected lists show how far an upgrade got: state 1 comes first, a failed download ends with
// 2, a package that cannot be unpacked with 3, and one that unpacks but holds no image goes
// through 4 and ends with 5.
TEST_F(FirmwareUpgradeTest, EachFailedStageEndsTheUpgradeWithItsState) {
    const std::string packages = data_.Path("served");
    fs::create_directories(packages);
    ASSERT_TRUE(Vorn::Testing::MakeZip(packages + "/climbing.zip",
                                       {{"app.bin", "x", false}, {"../escaped.bin", "x", false}}));
    ASSERT_TRUE(Vorn::Testing::MakeZip(packages + "/empty-handed.zip",
                                       {{"readme.txt", "no image here", false}}));
    Vorn::Testing::WriteText(packages + "/not.zip", "not an archive");
    // Both send without end; the first announces a length over the bound, the second none.
    RigAnswer announced = RigAnswer::Text(200, "");
    // Far over the bound of 1,048,576 bytes, and also more than an unsigned 32-bit length can hold
    // (4,294,967,295).
    announced.announcedLength = 6000000000;
    announced.endless = true;
    rig_->Route("/announced.zip", announced);
    RigAnswer chunked = RigAnswer::Text(200, "");
    chunked.endless = true;
    rig_->Route("/chunked.zip", chunked);
    struct Case {
        const char* what;
        std::string route;
        std::string md5;
        std::vector<std::string> states;
    };
    // The Serve calls run while this table is built, before the loop starts. The wrong digest case
    // therefore downloads the real not.zip and fails on its digest, whereas nothing is ever routed
    // at /missing.zip.
    const std::vector<Case> cases = {
        {"missing", "/missing.zip", std::string(32, 'a'), {State(1), State(2)}},
        {"wrong digest", "/not.zip", std::string(32, 'a'), {State(1), State(2)}},
        {"announced too large", "/announced.zip", std::string(32, 'c'), {State(1), State(2)}},
        {"chunked without end", "/chunked.zip", std::string(32, 'd'), {State(1), State(2)}},
        {"no archive", "/not.zip", Serve("/not.zip", packages + "/not.zip"), {State(1), State(3)}},
        {"climbing out",
         "/climbing.zip",
         Serve("/climbing.zip", packages + "/climbing.zip"),
         {State(1), State(3)}},
        {"no image",
         "/empty-handed.zip",
         Serve("/empty-handed.zip", packages + "/empty-handed.zip"),
         {State(1), State(4), State(5)}},
    };
    Start();
    // One subsystem goes through all cases, so each accepted post also shows that the failure
    // before it left the upgrade ready to start again. Reporting the version anew fetches the
    // offer just announced.
    for (const auto& c : cases) {
        local->ClearPushes();
        Announce(c.route, c.md5);
        ConnectAndReportVersion(0);
        ASSERT_EQ(Post().code, "000000") << c.what;
        EXPECT_EQ(UpgradeStates(c.states.size()), c.states) << c.what;
        // Only failed downloads are searched for leftovers, by looking for the announced digest in
        // the file names.
        if (c.states.back() == State(2) && fs::exists(firmware->FirmwareFolder())) {
            // A failed download leaves neither the package nor a part of it.
            for (const auto& entry : fs::recursive_directory_iterator(firmware->FirmwareFolder()))
                EXPECT_EQ(entry.path().filename().string().find(c.md5), std::string::npos)
                    << c.what << ": " << entry.path();
        }
    }
    EXPECT_FALSE(fs::exists(data_.Path("escaped.bin")));

    // After a failure a new client is told the version again.
    local->ClearPushes();
    local->Open();
    EXPECT_EQ(local->PushesOf("/firmwareVersion").size(), 1u);
}

TEST_F(FirmwareUpgradeTest, APenThatGoesAwayMidDownloadEndsTheUpgradeAsFailed) {
    RigAnswer slow;
    slow.body = "never arrives in time";
    // Long enough to keep the download in flight while the test posts again, connects a client and
    // takes the pen away.
    slow.delayMs = 20000;
    rig_->Route("/slow.zip", slow);
    Announce("/slow.zip", std::string(32, 'b'));
    Start();
    ConnectAndReportVersion(0);
    ASSERT_EQ(Post().code, "000000");
    EXPECT_EQ(local->PushesOf("/firmwareUpgradeState"), std::vector<std::string>{State(1)});

    const auto second = Post();  // one upgrade at a time
    EXPECT_EQ(second.code, "000010");
    local->ClearPushes();
    // During an upgrade a new client is told the current state.
    local->Open();
    EXPECT_EQ(local->PushesOf("/firmwareUpgradeState"), std::vector<std::string>{State(1)});

    local->ClearPushes();
    Reply(*dongle, false, 0);
    EXPECT_EQ(UpgradeStates(1), std::vector<std::string>{State(2)});
}

// The pen goes away while the upgrader waits for its bootloader: the upgrade ends as failed at
// once, and replies that come late reach no upgrader and send nothing.
TEST_F(FirmwareUpgradeTest, APenThatGoesAwayMidTransferEndsTheUpgradeAndSendsNothingMore) {
    const std::string package = data_.Path("served/good.zip");
    fs::create_directories(data_.Path("served"));
    ASSERT_TRUE(
        Vorn::Testing::MakeZip(package, {{"app.dat", "init", false}, {"app.bin", "image", false}}));
    Announce("/good.zip", Serve("/good.zip", package));
    firmware->SetDfuResponseTimeout(std::chrono::minutes(5));  // only the disconnection ends it
    Start();
    ConnectAndReportVersion(0);
    // Counts the logged events that begin with "dongle send"; rfind with position 0 can match only
    // at the start. Connecting may send something too, so the test compares with a count taken
    // just before the post.
    auto sends = [&] {
        int count = 0;
        for (const auto& event : log.Events())
            count += event.rfind("dongle send", 0) == 0 ? 1 : 0;
        return count;
    };
    const int before = sends();
    ASSERT_EQ(Post().code, "000000");
    ASSERT_TRUE(Eventually([&] { return sends() == before + 1; })) << "the select request";
    // In both replies the second byte is the number of bytes after the third: 18 - 3 = 15 here and
    // 6 - 3 = 3 in prnSet.
    const std::vector<std::uint8_t> selected = {0x01, 15,   0x00, 0x60, 0x06, 0x01,
                                                0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
                                                0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    const std::vector<std::uint8_t> prnSet = {0x01, 0x03, 0x00, 0x60, 0x02, 0x01};
    dongle->DeliverDfu(selected);
    // Checked without waiting, because the next request is sent before DeliverDfu returns. It also
    // proves that the upgrader was alive, so the silence after the disconnection means something.
    ASSERT_EQ(sends(), before + 2) << "a running upgrader answers the reply";

    Reply(*dongle, false, 0);
    EXPECT_EQ(UpgradeStates(3), (std::vector<std::string>{State(1), State(4), State(5)}));
    // prnSet is the reply the upgrader would have been waiting for, so an upgrader still attached
    // would send its next request.
    for (const auto& late : {prnSet, selected})
        dongle->DeliverDfu(late);
    EXPECT_EQ(sends(), before + 2);
    EXPECT_EQ(local->PushesOf("/firmwareUpgradeState").size(), 3u);
}

TEST_F(FirmwareUpgradeTest, CleansTheFirmwareFolderAtStartAndSurvivesAFolderItCannotWalk) {
    Vorn::Testing::TempFolder other{"firmware-upgrade"};
    // Written before Start, because the cleaning happens during initialization; the folder itself
    // has to be gone afterwards, not just its content.
    data_.Write("firmware/old/leftover.bin", "x");
    Start();
    EXPECT_FALSE(fs::exists(data_.Path("firmware")));

    // A file where the folder should be cannot be walked: logged, and the subsystem still runs.
    StopAll();
    Vorn::Testing::LogCapture logs;
    Vorn::Testing::WriteText(other.Path("firmware"), "in the way");
    Vorn::MemoryConfiguration configuration;
    configuration.SetString("application.datapath", other.Root());
    // Gets its own configuration and manager, so that its data path is the folder with the
    // obstructing file. It shares the switcher with the first subsystem, which was stopped above.
    auto second = std::make_shared<FirmwareUpgrade>(switcher);
    Vorn::SubsystemManager manager;
    manager.Add(second);
    manager.Initialize(configuration);
    EXPECT_TRUE(logs.Has(2, "cannot clean the firmware folder"));
    common::HttpRequestData request;
    common::HttpResponseData reply;
    second->OnFirmwareUpgrade(request, reply);
    // No version was checked in this subsystem, so a working handler answers with the usual
    // refusal.
    EXPECT_EQ(reply.code, "000010");
    manager.Uninitialize();
}

}  // namespace
}  // namespace testing
}  // namespace app
