// The real VellixService upgrading the pen simulator's firmware from the update server rig, and
// itself with a stand-in installer that records how it was started.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pen_simulator/pen_simulator.h"
#include "service_rig.h"
#include "service_test_support.h"
#include "vorn/test_support/eventually.h"
#include "vorn/test_support/recording_program.h"
#include "vorn/test_support/text_file.h"
#include "vorn/testing/local_client.h"
#include "vorn/update_server/file_md5.h"
#include "vorn/update_server/update_server_rig.h"
#include "vorn/zip_testing/zip_maker.h"

namespace vellix {
namespace testing {
namespace {

namespace fs = std::filesystem;
using pen_simulator::Dongle;
using Vorn::Testing::RigAnswer;
using Vorn::Testing::WebsocketClient;

constexpr const char* kAppKey = "fedcba9876543210fedcba9876543210fedcba98";
// Says that the annotation plug-in is not installed and asks for a reinstall. The push has to
// carry exactly this text.
constexpr const char* kNoAnnotation = "未安装批注插件，请重新安装VellixAssistant";

// The values are pasted into the JSON without escaping, so they must hold no quotes or
// backslashes.
std::string UpdateAnswer(const std::string& version, const std::string& url,
                         const std::string& md5) {
    return R"({"hasUpdate":true,"targetVersionCode":")" + version + R"(","downloadUrl":")" + url +
           R"(","fileMd5":")" + md5 + R"(","name":"VellixService"})";
}

// Gives each test a pen simulator, an update server and a rig whose settings point at that server.
// SetUp does not start the service: a test first sets its routes, then calls StartService, because
// the client's connection starts the version check. Tests then follow the upgrade through pushes_.
class ServiceUpgradeTest : public ::testing::Test {
protected:
    void SetUp() override {
        simulator_ = std::make_unique<pen_simulator::PenSimulator>(rig_.Folder());
        UsePenSimulator(rig_, *simulator_);
        // These have to come before StartService, since the rig writes its settings to the file
        // when it starts.
        rig_.AddSetting("UPDATE", "HOST", server_.HttpsHost());
        rig_.AddSetting("UPDATE", "APPKEY", kAppKey);
        rig_.AddSetting("HTTP", "CAFILE", server_.CaFile());
        record_ = rig_.Folder() + "/installer-record.txt";
        rig_.SetEnvironment("VORN_DESKTOP_DISPLAY", "");  // the pen's presses answer with toasts
    }
    void TearDown() override {
        client_.Close();
        rig_.Stop();
    }
    void StartService() {
        ASSERT_TRUE(rig_.Start());
        ASSERT_TRUE(client_.Connect(rig_.Port(), "/VellixService"));
    }
    // A package of the given entries served at the route; its digest.
    std::string ServePackage(const std::string& route,
                             const std::vector<Vorn::Testing::ZipMakerEntry>& entries) {
        // The route doubles as the file name: "/qx1.zip" is stored as qx1.zip in the server's
        // folder.
        const std::string file = server_.Folder() + route;
        EXPECT_TRUE(Vorn::Testing::MakeZip(file, entries));
        RigAnswer answer;
        answer.file = file;
        server_.Route(route, answer);
        // Taken from the finished archive, so the digest in the update answer matches the bytes
        // served.
        return Vorn::Testing::FileMd5(file);
    }
    void AttachQx1() {
        pen_simulator::PenProfile profile;
        profile.model = pen_simulator::PenModel::QX1;
        profile.battery = 80;
        simulator_->AttachPen(Dongle::External, profile);
        simulator_->Present(Dongle::External);
    }
    Vorn::Testing::HttpReply Post(const std::string& route) {
        return Vorn::Testing::HttpCall(rig_.Port(), "POST", route, "{}");
    }

    // Members are destroyed in reverse order: pushes_, which refers to client_, goes before it,
    // the simulator goes before the rig removes the folder with its sockets, and the server
    // outlasts the service.
    Vorn::Testing::UpdateServerRig server_;
    ServiceRig rig_;
    std::unique_ptr<pen_simulator::PenSimulator> simulator_;
    WebsocketClient client_;
    PushReader pushes_{client_};
    std::string record_;
};

// Spelled as PushReader dumps the data, without spaces, because pushes are compared as text:
// State(6) is {"state":6}.
std::string State(int state) {
    return R"({"state":)" + std::to_string(state) + "}";
}

TEST_F(ServiceUpgradeTest, WritesNewFirmwareToThePenAndKeepsFollowingIt) {
    const std::string init(140, '\x11');
    std::string image(3000, '\0');
    for (std::size_t i = 0; i < image.size(); ++i) {
        // The value wraps at 256: byte 36 is 252 and byte 37 is 3. As 7 is odd, the pattern
        // repeats only every 256 bytes, so most lost or misplaced pieces would show in the
        // comparison.
        image[i] = static_cast<char>(i * 7);
    }
    const std::string md5 =
        ServePackage("/qx1.zip", {{"app.dat", init, false}, {"app.bin", image, false}});
    server_.Route("/api/v1/update",
                  RigAnswer::Text(200, UpdateAnswer("1.5.0", server_.HttpsUrl("/qx1.zip"), md5)));
    StartService();
    AttachQx1();
    // Waits until the service knows both the pen's version and the offered one before asking for
    // the upgrade. The keys stand in alphabetical order because nlohmann::json sorts them when it
    // dumps.
    ASSERT_TRUE(pushes_.Await(
        "/firmwareVersion",
        R"({"checkFailed":false,"latestVersion":"1.5.0","localVersion":"1.4.2.0","upgradeable":true})"));

    const auto reply = Post("/api/v1/firmwareUpgrade");
    EXPECT_EQ(reply.status, 200);
    EXPECT_NE(reply.body.find(R"("code":"000000")"), std::string::npos) << reply.body;
    // The limit is the longest silence between two pushes, not the length of the whole upgrade.
    ASSERT_TRUE(pushes_.Await("/firmwareUpgradeState", State(6), std::chrono::seconds(60)));
    // Await has kept each push it read on the way, so this checks the full order of states and
    // that none came twice.
    EXPECT_EQ(pushes_.Seen("/firmwareUpgradeState"),
              (std::vector<std::string>{State(1), State(4), State(6)}));
    // Compares what arrived at the simulated pen with the two package entries byte for byte, so a
    // success state alone is not enough.
    const auto target = simulator_->DfuTarget(Dongle::External);
    const auto initPacket = target->InitPacket();
    EXPECT_EQ(std::string(initPacket.begin(), initPacket.end()), init);
    const auto received = target->Image();
    EXPECT_EQ(std::string(received.begin(), received.end()), image);
    EXPECT_TRUE(target->Violations().empty());
    // Polled, as the folder may disappear only after the last state has been pushed.
    EXPECT_TRUE(
        Vorn::Testing::Eventually([&] { return !fs::exists(rig_.DataFolder() + "/firmware"); }));

    // The reading thread is free again: battery reports and button presses still arrive. The long
    // press starts the annotation, which is not installed here.
    simulator_->SendBattery(Dongle::External, 41);
    EXPECT_TRUE(pushes_.Await("/battery", R"({"percentage":41})"));
    simulator_->SendButton(Dongle::External, true);
    // Built with the same library that PushReader dumps with, so the non-ASCII text is written the
    // same way on both sides.
    EXPECT_TRUE(pushes_.Await("/toastMessage",
                              nlohmann::json{{"message", kNoAnnotation}, {"type", 1}}.dump()));
}

TEST_F(ServiceUpgradeTest, RefusesAPackageThatReachesOutsideTheFirmwareFolder) {
    // The digest is the right one for this archive, so the refusal has to come from the entry name
    // and not from a failed checksum.
    const std::string md5 =
        ServePackage("/evil.zip", {{"app.dat", "init", false}, {"../../escaped.bin", "x", false}});
    server_.Route("/api/v1/update",
                  RigAnswer::Text(200, UpdateAnswer("1.5.0", server_.HttpsUrl("/evil.zip"), md5)));
    StartService();
    AttachQx1();
    // Any version data will do here; the wait only makes sure that the check for the attached pen
    // is done before the upgrade is requested.
    ASSERT_TRUE(pushes_.Next("/firmwareVersion").has_value());
    Post("/api/v1/firmwareUpgrade");
    ASSERT_TRUE(pushes_.Await("/firmwareUpgradeState", State(3)));
    // Compared with the successful run, state 4 is missing: the attempt goes from 1 straight to 3.
    EXPECT_EQ(pushes_.Seen("/firmwareUpgradeState"),
              (std::vector<std::string>{State(1), State(3)}));
    EXPECT_FALSE(fs::exists(rig_.Folder() + "/escaped.bin"));
    EXPECT_FALSE(fs::exists(rig_.DataFolder() + "/escaped.bin"));
    // app.dat is a harmless entry and stands first in the archive, yet it must not be left
    // unpacked either.
    EXPECT_FALSE(fs::exists(rig_.DataFolder() + "/firmware/app.dat")) << "refused whole";
    // The pen has received no firmware request at all.
    EXPECT_TRUE(simulator_->DfuTarget(Dongle::External)->Requests().empty());
}

TEST_F(ServiceUpgradeTest, RunsTheCheckedInstallerOfANewProgramVersion) {
    const std::string setup = server_.Folder() + "/setup.sh";
    Vorn::Testing::WriteRecordingProgram(setup, VORN_RECORD_ARGS_PROGRAM, record_);
    RigAnswer installer;
    installer.file = setup;
    server_.Route("/setup", installer);
    server_.Route("/api/v1/update",
                  RigAnswer::Text(200, UpdateAnswer("9.0.0.0", server_.HttpsUrl("/setup"),
                                                    Vorn::Testing::FileMd5(setup))));
    StartService();
    // Next instead of Await, because the push also carries data this test does not fix; only two
    // of its fields are checked.
    const auto version = pushes_.Next("/upgradeVersion");
    ASSERT_TRUE(version.has_value());
    EXPECT_NE(version->find(R"("latestVersion":"9.0.0.0")"), std::string::npos) << *version;
    EXPECT_NE(version->find(R"("upgradeable":true)"), std::string::npos) << *version;
    bool sawWindowsApp = false;
    // One matching request is enough, since the server may have received others as well.
    for (const auto& request : server_.Requests()) {
        sawWindowsApp |= request.query.find("platform=windows_app") != std::string::npos;
    }
    EXPECT_TRUE(sawWindowsApp);

    const auto reply = Post("/api/v1/upgrade");
    EXPECT_NE(reply.body.find(R"("code":"000000")"), std::string::npos) << reply.body;
    ASSERT_TRUE(pushes_.Await("/upgradeState", State(1), std::chrono::seconds(60)));
    // Read once without a retry, so the state pushed before has to mean that the installer has
    // already written its record.
    const std::string record = Vorn::Testing::ReadText(record_);
    // The line end is part of the text searched for, so a longer argument that begins with /S
    // would not pass.
    EXPECT_NE(record.find("arg=/S\n"), std::string::npos) << record;
    // The installer runs as root, with none of the service's descriptors and variables.
    EXPECT_NE(record.find("fds=0,1,2\n"), std::string::npos) << record;
    // The line ends on both sides make this a whole-line match: a PATH with further folders would
    // fail.
    EXPECT_NE(record.find("\nenv PATH=/usr/sbin:/usr/bin:/sbin:/bin\n"), std::string::npos)
        << record;
}

// The update server announces an installer far over the bound and sends without end: the upgrade
// fails at once and leaves no task folder behind.
TEST_F(ServiceUpgradeTest, RefusesAnInstallerOverItsBoundAndLeavesNothingBehind) {
    RigAnswer huge;
    // More than 32 bits can hold (4294967296), so the length also has to survive as a 64-bit
    // number.
    huge.announcedLength = 6000000000;
    huge.endless = true;
    server_.Route("/huge-setup", huge);
    // The digest only has the form of an MD5, 32 hex digits; the upgrade has to fail on the size
    // before it matters.
    server_.Route("/api/v1/update",
                  RigAnswer::Text(200, UpdateAnswer("9.0.0.0", server_.HttpsUrl("/huge-setup"),
                                                    std::string(32, 'e'))));
    StartService();
    ASSERT_TRUE(pushes_.Next("/upgradeVersion").has_value());

    Post("/api/v1/upgrade");
    EXPECT_TRUE(pushes_.Await("/upgradeState", State(5), std::chrono::seconds(30)));
    const fs::path updates = rig_.DataFolder() + "/update";
    // Both outcomes count as clean: the folder was never made, or its task folder was removed
    // again.
    EXPECT_TRUE(!fs::exists(updates) || fs::is_empty(updates));
}

// The update server takes the connection and answers late. The version check that a client's
// connection starts runs beside the local interface, once for the clients that connect while it
// runs, and each of them hears its result.
TEST_F(ServiceUpgradeTest, ASlowUpdateServerHoldsUpNoRequestOfTheLocalInterface) {
    constexpr auto kStall = std::chrono::seconds(6);
    auto slow = RigAnswer::Text(200, R"({"hasUpdate":false})");
    slow.delayMs = static_cast<int>(std::chrono::milliseconds(kStall).count());
    server_.Route("/api/v1/update", slow);
    StartService();
    // The second client may connect only once the check is running, which the request's arrival at
    // the server shows.
    ASSERT_TRUE(Vorn::Testing::Eventually([&] { return !server_.Requests().empty(); }));
    WebsocketClient second;
    ASSERT_TRUE(second.Connect(rig_.Port(), "/VellixService"));
    PushReader secondPushes{second};

    // Measured while the update server still holds back its answer.
    const auto asked = std::chrono::steady_clock::now();
    const auto reply = Vorn::Testing::HttpCall(rig_.Port(), "GET", "/api/v1/upgradeVersion");
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - asked);
    EXPECT_EQ(reply.status, 200);
    // Half the stall, 3 of 6 seconds, separates the cases: a route that waited for the server
    // would take nearly the full stall, while one that does not has ample time on a slow machine.
    EXPECT_LT(took, kStall / 2) << "the route waited " << took.count()
                                << " ms for the update server";

    EXPECT_TRUE(pushes_.Next("/upgradeVersion", std::chrono::seconds(30)).has_value());
    EXPECT_TRUE(secondPushes.Next("/upgradeVersion", std::chrono::seconds(30)).has_value());
    // Two clients and the route asked for the version, yet the server saw a single request.
    EXPECT_EQ(server_.Requests().size(), 1u);
    second.Close();
}

}  // namespace
}  // namespace testing
}  // namespace vellix
