// The real VellixService with the pen simulator: the stand-in hidapi library first on the
// service's LD_LIBRARY_PATH and device events through the simulator's event socket; a WebSocket
// client follows the pen from the service's pushes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pen_simulator/pen_simulator.h"
#include "service_rig.h"
#include "service_test_support.h"
#include "vorn/testing/local_client.h"

namespace vellix {
namespace testing {
namespace {

using pen_simulator::Dongle;
using Vorn::Testing::WebsocketClient;

// Over the dongle the frame starts with the report id.
constexpr std::size_t kDongleCommandAt = 4;

class ServicePenTest : public ::testing::Test {
protected:
    void SetUp() override {
        simulator_ = std::make_unique<pen_simulator::PenSimulator>(rig_.Folder());
        UsePenSimulator(rig_, *simulator_);
        ASSERT_TRUE(rig_.Start());
        ASSERT_TRUE(client_.Connect(rig_.Port(), "/VellixService"));
    }
    void TearDown() override {
        client_.Close();
        rig_.Stop();
    }

    bool AwaitPush(const std::string& topic, const std::string& data) {
        return pushes_.Await(topic, data);
    }
    std::vector<std::string> FramesWritten() const {
        std::vector<std::string> names;
        for (const auto& frame : simulator_->Frames()) {
            if (frame.dongle == Dongle::External) {
                names.push_back(FrameName(frame.bytes, kDongleCommandAt));
            }
        }
        return names;
    }

    ServiceRig rig_;
    std::unique_ptr<pen_simulator::PenSimulator> simulator_;
    WebsocketClient client_;
    PushReader pushes_{client_};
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
    EXPECT_EQ(pushes_.Count("/connectState", R"({"from":1,"state":"connect"})"), 1);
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
