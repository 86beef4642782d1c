// The real VellixService with the pen simulator: the stand-in hidapi library first on the
// service's LD_LIBRARY_PATH and device events through the simulator's event socket; a WebSocket
// client follows the pen from the service's pushes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pen_simulator/pen_simulator.h"
#include "service_rig.h"
#include "vorn/system_notify/device_event_socket.h"
#include "vorn/testing/local_client.h"

namespace vellix {
namespace testing {
namespace {

using pen_simulator::Dongle;
using Vorn::Testing::WebsocketClient;

constexpr std::chrono::seconds kPushWait{20};

// A written frame as "command/sub-command", function-key frames with their first two data bytes.
std::string FrameName(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 10) {
        return "short";
    }
    char text[32];
    if (bytes[4] == 0x24) {
        std::snprintf(text, sizeof text, "24/%02x:%02x,%02x", bytes[5], bytes[8], bytes[9]);
    } else {
        std::snprintf(text, sizeof text, "%02x/%02x", bytes[4], bytes[5]);
    }
    return text;
}

class ServicePenTest : public ::testing::Test {
protected:
    void SetUp() override {
        simulator_ = std::make_unique<pen_simulator::PenSimulator>(rig_.Folder());
        const std::string eventSocket = rig_.Folder() + "/device-events";
        simulator_->SetDeviceEventSocket(eventSocket);
        const char* inherited = getenv("LD_LIBRARY_PATH");
        rig_.SetEnvironment("LD_LIBRARY_PATH", std::string(VELLIX_FAKE_HIDAPI_DIR) +
                                                   (inherited ? std::string(":") + inherited : ""));
        rig_.SetEnvironment(pen_simulator::kSocketFolderVariable, rig_.Folder());
        rig_.SetEnvironment(Vorn::kDeviceEventSocketVariable, eventSocket);
        ASSERT_TRUE(rig_.Start());
        ASSERT_TRUE(client_.Connect(rig_.Port(), "/VellixService"));
    }
    void TearDown() override {
        client_.Close();
        rig_.Stop();
    }

    // Reads pushes until that one ("topic" with compact JSON data) arrives; every push read is
    // kept in seen_.
    bool AwaitPush(const std::string& topic, const std::string& data) {
        while (auto text = client_.Read(kPushWait)) {
            const auto message = nlohmann::json::parse(*text);
            const std::string push =
                message["url"].get<std::string>() + " " + message["data"].dump();
            seen_.push_back(push);
            if (push == topic + " " + data) {
                return true;
            }
        }
        return false;
    }
    int SeenCount(const std::string& push) const {
        return static_cast<int>(std::count(seen_.begin(), seen_.end(), push));
    }
    std::vector<std::string> FramesWritten() const {
        std::vector<std::string> names;
        for (const auto& frame : simulator_->Frames()) {
            if (frame.dongle == Dongle::External) {
                names.push_back(FrameName(frame.bytes));
            }
        }
        return names;
    }

    ServiceRig rig_;
    std::unique_ptr<pen_simulator::PenSimulator> simulator_;
    WebsocketClient client_;
    std::vector<std::string> seen_;
};

TEST_F(ServicePenTest, FollowsAQx1PenFromPlugToUnplug) {
    ASSERT_TRUE(AwaitPush("/connectState", R"({"from":-1,"state":"disconnect"})"));

    pen_simulator::PenProfile profile;
    profile.model = pen_simulator::PenModel::QX1;
    profile.battery = 80;
    simulator_->AttachPen(Dongle::External, profile);
    simulator_->Present(Dongle::External);
    ASSERT_TRUE(AwaitPush("/connectState", R"({"from":1,"state":"connect"})"));
    ASSERT_TRUE(AwaitPush("/battery", R"({"percentage":80})"));
    EXPECT_EQ(SeenCount(R"(/connectState {"from":1,"state":"connect"})"), 1);
    // The query for the pen, then after the connection reply the version, the two function-key
    // frames of a QX1 and the battery.
    EXPECT_EQ(FramesWritten(),
              (std::vector<std::string>{"20/00", "20/04", "24/00:02,00", "24/00:02,02", "20/02"}));

    simulator_->SendBattery(Dongle::External, 35);
    ASSERT_TRUE(AwaitPush("/battery", R"({"percentage":35})"));

    simulator_->Remove(Dongle::External);
    ASSERT_TRUE(AwaitPush("/connectState", R"({"from":1,"state":"disconnect"})"));
    EXPECT_EQ(rig_.Stop(), 0);
}

}  // namespace
}  // namespace testing
}  // namespace vellix
