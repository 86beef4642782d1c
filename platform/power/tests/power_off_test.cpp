#include "vorn/power/power_off.h"

#include <gmock/gmock.h>

#include "vorn/logind_rig/logind_mock_rig.h"

namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

TEST(PowerOffTest, AsksTheLoginManagerForANormalPowerOff) {
    Vorn::Testing::LogindMockRig logind;
    ASSERT_TRUE(logind.Running()) << logind.Problem();
    EXPECT_TRUE(Vorn::Power::RequestPowerOff());
    EXPECT_THAT(logind.Calls(), ElementsAre("CanPowerOff", "PowerOff False"));
}

TEST(PowerOffTest, RequestsNothingWhenPoweringOffIsNotAllowed) {
    for (const std::string answer : {"no", "challenge", "na"}) {
        Vorn::Testing::LogindMockRig logind("{\"CanPowerOff\": \"" + answer + "\"}");
        ASSERT_TRUE(logind.Running()) << logind.Problem();
        EXPECT_FALSE(Vorn::Power::RequestPowerOff()) << answer;
        EXPECT_THAT(logind.Calls(), ElementsAre("CanPowerOff")) << answer;
    }
}

TEST(PowerOffTest, FailsWithoutALoginManager) {
    Vorn::Testing::LogindMockRig bus;
    ASSERT_TRUE(bus.Running()) << bus.Problem();
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vorn/bus", 1);
    EXPECT_FALSE(Vorn::Power::RequestPowerOff(std::chrono::seconds(2)));
}

}  // namespace
