// Over a WebSocket client: the initial state, connection from the dongle with one push per change,
// the requests after each connection reply, the battery, removal and re-plug, and an unrelated
// USB removal.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "pen_road_rig.h"
#include "vorn/system_notify/device_event_socket.h"
#include "vorn/test_support/eventually.h"

namespace pen_simulator {
// Names the model in the test list instead of its bytes (found by argument lookup).
void PrintTo(PenModel model, std::ostream* out) {
    *out << (model == PenModel::QX1 ? "QX1" : "QX2");
}
}  // namespace pen_simulator

namespace app {
namespace testing {
namespace {

using pen_simulator::Dongle;
using pen_simulator::PenModel;

int Count(const std::vector<std::string>& seen, const std::string& push) {
    return static_cast<int>(std::count(seen.begin(), seen.end(), push));
}

class PenRoadTest : public ::testing::TestWithParam<PenModel> {
protected:
    PenRoadRig rig;
};

TEST_P(PenRoadTest, ConnectsReportsBatteryAndFollowsTheDongle) {
    const bool qx1 = GetParam() == PenModel::QX1;
    const std::string connected =
        qx1 ? R"({"from":1,"state":"connect"})" : R"({"from":0,"state":"connect"})";
    const std::string disconnected =
        qx1 ? R"({"from":1,"state":"disconnect"})" : R"({"from":0,"state":"disconnect"})";
    pen_simulator::PenProfile profile;
    profile.model = GetParam();
    profile.battery = 80;
    auto& sim = rig.Simulator();
    sim.AttachPen(Dongle::External, profile);
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.AwaitPush("/connectState", R"({"from":-1,"state":"disconnect"})"));
    ASSERT_TRUE(rig.AwaitPush("/battery", R"({"percentage":0})"));

    sim.Present(Dongle::External);
    ASSERT_TRUE(rig.AwaitPush("/connectState", connected));
    ASSERT_TRUE(rig.AwaitPush("/battery", R"({"percentage":80})"));
    EXPECT_EQ(Count(rig.Seen(), "/connectState " + connected), 1);
    const std::vector<std::string> requests =
        qx1 ? std::vector<std::string>{"20/00", "20/04", "24/00:02,00", "24/00:02,02", "20/02"}
            : std::vector<std::string>{"20/00", "20/04", "20/02"};
    EXPECT_EQ(rig.FramesOf(Dongle::External), requests);

    sim.Remove(Dongle::External);
    ASSERT_TRUE(rig.AwaitPush("/connectState", disconnected));
    sim.ClearFrames();
    sim.Present(Dongle::External);
    sim.AttachPen(Dongle::External, profile);  // the simulator's pen left with the dongle
    ASSERT_TRUE(rig.AwaitPush("/connectState", connected));
    ASSERT_TRUE(rig.AwaitPush("/battery", R"({"percentage":80})"));
    // The known battery is pushed at once on a new connection, before the requests that follow
    // the connection reply are written: let them arrive before the frames are cleared below.
    ASSERT_TRUE(sim.WaitForFrames(requests.size(), std::chrono::seconds(10)));
    EXPECT_EQ(Count(rig.Seen(), "/connectState " + connected), 2);

    // With the pen gone, an unrelated USB removal asks the dongle for the pen once more. The
    // re-plug above can report the pen twice (the answer to the service's question and the pen's
    // own report), each followed by the requests, so some may still come in after the clear:
    // only the question counts here.
    sim.DetachPen(Dongle::External);
    ASSERT_TRUE(rig.AwaitPush("/connectState", disconnected));
    sim.ClearFrames();
    ASSERT_TRUE(Vorn::SendDeviceEvent(
        rig.EventSocket(), {Vorn::DeviceAction::Removal, {"usb#vid_046d&pid_c077#mouse"}}));
    const auto questions = [&] { return Count(rig.FramesOf(Dongle::External), "20/00"); };
    ASSERT_TRUE(
        Vorn::Testing::Eventually([&] { return questions() > 0; }, std::chrono::seconds(10)));
    EXPECT_EQ(questions(), 1);
}

INSTANTIATE_TEST_SUITE_P(Models, PenRoadTest, ::testing::Values(PenModel::QX1, PenModel::QX2),
                         [](const ::testing::TestParamInfo<PenModel>& info) {
                             return info.param == PenModel::QX1 ? "QX1" : "QX2";
                         });

}  // namespace
}  // namespace testing
}  // namespace app
