/*
 * Checks the power-off request against a mock login manager that records its calls, then against a
 * bus that is absent and one that stays silent. The code under test finds its bus through
 * DBUS_SYSTEM_BUS_ADDRESS, so the last two cases redirect that variable.
 */
#include "vorn/power/power_off.h"

#include <gmock/gmock.h>

#include <future>

#include "vorn/logind_rig/logind_mock_rig.h"
#include "vorn/test_support/scoped_variable.h"
#include "vorn/test_support/silent_socket.h"

namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

TEST(PowerOffTest, AsksTheLoginManagerForANormalPowerOff) {
    Vorn::Testing::LogindMockRig logind;
    ASSERT_TRUE(logind.Running()) << logind.Problem();
    EXPECT_TRUE(Vorn::Power::RequestPowerOff());
    // False is the interactive argument of PowerOff.
    EXPECT_THAT(logind.Calls(), ElementsAre("CanPowerOff", "PowerOff False"));
}

TEST(PowerOffTest, RequestsNothingWhenPoweringOffIsNotAllowed) {
    for (const std::string answer : {"no", "challenge", "na"}) {
        Vorn::Testing::LogindMockRig logind("{\"CanPowerOff\": \"" + answer + "\"}");
        ASSERT_TRUE(logind.Running()) << logind.Problem();
        EXPECT_FALSE(Vorn::Power::RequestPowerOff()) << answer;
        // The recorded calls matter as much as the result: PowerOff must not have been tried.
        EXPECT_THAT(logind.Calls(), ElementsAre("CanPowerOff")) << answer;
    }
}

TEST(PowerOffTest, FailsWithoutALoginManager) {
    Vorn::Testing::LogindMockRig bus;
    ASSERT_TRUE(bus.Running()) << bus.Problem();
    // Set once the rig is running, so that the request goes to a path without a socket.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vorn/bus", 1);
    EXPECT_FALSE(Vorn::Power::RequestPowerOff(std::chrono::seconds(2)));
}

// A system bus that takes the connection and never answers (a wedged one), whose authentication
// sd-bus waits for 90 s by itself: the request fails within its own time-out.
TEST(PowerOffTest, FailsWithinItsTimeOutWhenTheSystemBusNeverAnswers) {
    Vorn::Testing::SilentSocket silent;
    ASSERT_FALSE(silent.Path().empty());
    Vorn::Testing::ScopedVariable bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + silent.Path());
    // Runs on a thread of its own so that the wait can be bounded.
    auto requested = std::async(
        std::launch::async, [] { return Vorn::Power::RequestPowerOff(std::chrono::seconds(1)); });
    // A safety net well past the time-out.
    ASSERT_EQ(requested.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "still waiting for the bus";
    EXPECT_FALSE(requested.get());
}

}  // namespace
