// The pen simulator run by an account of its own beside a VellixService of root's, as a user runs
// it beside `sudo scripts/run`: the account's plugs reach the service, which opens the simulated
// dongle; where the program's device-event socket is not the account's to send to, the simulator
// says so at once.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "desktop_rig/rig_process.h"
#include "service_rig.h"
#include "service_test_support.h"
#include "vorn/system_notify/device_event_socket.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/throwaway_account.h"
#include "vorn/testing/local_client.h"

namespace vellix {
namespace testing {
namespace {

using DesktopRig::RigProcess;
using Vorn::Testing::ThrowawayAccount;
using Vorn::Testing::WebsocketClient;

class PenSimulatorAccountTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string whyNot;
        account_ = ThrowawayAccount::Create(whyNot);
        if (!account_) {
            GTEST_SKIP() << "these tests need a second account, and none can be made: " << whyNot;
        }
        // The simulator's folder as its user makes one: the account's own, owner-only.
        char pattern[] = "/tmp/vellix-pen-sim-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        ASSERT_EQ(chown(folder_.c_str(), account_->Uid(), account_->Gid()), 0);
    }
    void TearDown() override {
        simulator_.reset();
        if (!folder_.empty()) {
            std::filesystem::remove_all(folder_);
        }
        account_.reset();
    }

    // vellix-pen-sim started by the account, in its folder, telling its plugs at `eventSocket`.
    void StartSimulator(const std::string& eventSocket) {
        simulator_ = std::make_unique<RigProcess>(
            std::vector<std::string>{"/usr/bin/setpriv",
                                     "--reuid=" + std::to_string(account_->Uid()),
                                     "--regid=" + std::to_string(account_->Gid()), "--clear-groups",
                                     "--", VELLIX_PEN_SIM_PROGRAM},
            std::vector<std::string>{
                std::string(pen_simulator::kSocketFolderVariable) + "=" + folder_,
                std::string(Vorn::kDeviceEventSocketVariable) + "=" + eventSocket},
            RigProcess::Collect::OutputAndErrors);
    }
    std::string Printed() {
        std::string text;
        for (const auto& line : simulator_->Lines()) {
            text += line + "\n";
        }
        return text;
    }

    std::unique_ptr<ThrowawayAccount> account_;
    std::string folder_;
    std::unique_ptr<RigProcess> simulator_;
};

TEST_F(PenSimulatorAccountTest, TheAccountsPlugsReachAServiceOfRoots) {
    const std::string eventSocket = folder_ + "/device-events";
    StartSimulator(eventSocket);
    ASSERT_FALSE(simulator_->TakeLine("pen simulator listening").empty()) << Printed();
    ServiceRig rig;
    UsePenSimulatorFolder(rig, folder_, eventSocket);
    ASSERT_TRUE(rig.Start());
    WebsocketClient client;
    ASSERT_TRUE(client.Connect(rig.Port(), "/VellixService"));
    PushReader pushes(client);
    ASSERT_TRUE(pushes.Await("/connectState", R"({"from":-1,"state":"disconnect"})"));

    // The service's socket in the account's folder is the account's alone.
    struct stat socket {};
    ASSERT_EQ(lstat(eventSocket.c_str(), &socket), 0);
    EXPECT_TRUE(S_ISSOCK(socket.st_mode));
    EXPECT_EQ(socket.st_uid, account_->Uid());
    EXPECT_EQ(socket.st_mode & 0777, 0600u);

    simulator_->WriteLine("pen qx1");
    simulator_->WriteLine("present external");
    EXPECT_TRUE(pushes.Await("/connectState", R"({"from":1,"state":"connect"})")) << Printed();
    simulator_->WriteLine("stats");
    const std::string stats = simulator_->TakeLine("inits ");
    std::smatch opens;
    ASSERT_TRUE(std::regex_search(stats, opens, std::regex(R"(opens (\d+))"))) << Printed();
    EXPECT_GE(std::stoi(opens[1].str()), 1) << stats;
    EXPECT_EQ(Printed().find("not heard"), std::string::npos) << Printed();

    EXPECT_EQ(rig.Stop(), 0);
    EXPECT_NE(lstat(eventSocket.c_str(), &socket), 0) << "the socket outlived the service";
}

// A device-event socket of root's in a folder of root's: the account's simulator says at its
// start, and again at a plug, that the program cannot hear it, and what to do.
TEST_F(PenSimulatorAccountTest, SaysAtOnceWhenTheProgramsSocketIsNotTheAccounts) {
    Vorn::Testing::TempFolder roots("vellix-root-events");
    ASSERT_EQ(chmod(roots.Root().c_str(), 0755), 0);
    const std::string eventSocket = roots.Path("device-events");
    auto source = Vorn::MakeSocketDeviceEventSource(eventSocket);
    ASSERT_TRUE(source->Start([](const Vorn::DeviceEvent&) {}));

    StartSimulator(eventSocket);
    const std::string atStart = simulator_->TakeLine("plugs will not be heard: ");
    EXPECT_NE(atStart.find(eventSocket + " belongs to root, and this account (" + account_->Name() +
                           ") may not send to it"),
              std::string::npos)
        << Printed();
    EXPECT_NE(atStart.find("a folder of this account's"), std::string::npos) << atStart;
    simulator_->WriteLine("present external");
    EXPECT_NE(simulator_->TakeLine("plug not heard: ").find(eventSocket + " belongs to root"),
              std::string::npos)
        << Printed();
}

}  // namespace
}  // namespace testing
}  // namespace vellix
