/*
 * Opening the system bus is tested against addresses that give no connection and against a bus
 * that answers. Open finds its address through DBUS_SYSTEM_BUS_ADDRESS, so each test has that
 * variable set before calling it. A failed Open returns null and explains itself in the problem
 * text; a successful one must carry a real method call.
 */
#include "vorn/system/system_bus.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <string>

#include "vorn/logind_rig/logind_mock_rig.h"
#include "vorn/test_support/scoped_variable.h"
#include "vorn/test_support/silent_socket.h"

namespace {

using Vorn::SystemBus::Open;

TEST(SystemBusTest, ABusThatIsMissingOrNeverAnswersGivesNoConnection) {
    Vorn::Testing::SilentSocket silent;
    ASSERT_FALSE(silent.Path().empty());
    const struct {
        std::string address;
        std::string problem;
    } cases[] = {
        {"unix:path=" + silent.Path(), "did not take the connection in: the bus did not answer"},
        {"unix:path=/nonexistent/vorn/bus", "cannot connect to the system bus at unix:path="},
    };
    for (const auto& c : cases) {
        // The variable has to be in place before Open runs, and the text must name this address as
        // well as the cause.
        Vorn::Testing::ScopedVariable bus("DBUS_SYSTEM_BUS_ADDRESS", c.address);
        std::string problem;
        EXPECT_EQ(Open(std::chrono::milliseconds(300), problem), nullptr) << c.address;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        EXPECT_NE(problem.find(c.address), std::string::npos) << problem;
    }
}

TEST(SystemBusTest, ABusThatAnswersIsReadyForCalls) {
    Vorn::Testing::LogindMockRig bus;  // points DBUS_SYSTEM_BUS_ADDRESS at its bus
    ASSERT_TRUE(bus.Running()) << bus.Problem();
    std::string problem;
    const auto connection = Open(std::chrono::seconds(5), problem);
    ASSERT_NE(connection, nullptr) << problem;
    Vorn::SystemBus::Error error;
    sd_bus_message* answered = nullptr;
    const int result =
        sd_bus_call_method(connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "GetId", error.get(), &answered, "");
    const Vorn::SystemBus::Message reply(answered);
    EXPECT_GE(result, 0) << error.Describe(result);
    // The string read from an sd-bus message belongs to that message, so id is valid only while
    // reply lives. It stays null if the read fails, which the check below allows for.
    const char* id = nullptr;
    EXPECT_GE(sd_bus_message_read(reply.get(), "s", &id), 0);
    EXPECT_EQ(std::string(id != nullptr ? id : "").size(), 32u);
}

}  // namespace
