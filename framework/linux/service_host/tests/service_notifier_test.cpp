/*
 * Checks the notification texts and their delivery. The first test calls MessageFor alone for each
 * state; the second lets a NotifySocket take the service manager's place and reads back what
 * Report sent.
 */
#include "vorn/service_host/service_notifier.h"

#include <gtest/gtest.h>

#include "notify_socket.h"

namespace {

using Vorn::Platform::ServiceNotifier;
using Vorn::Platform::ServiceState;

// Stopped is listed twice because its message depends on the exit code.
TEST(ServiceNotifierTest, EveryStateHasItsMessage) {
    const struct {
        ServiceState state;
        std::uint32_t exitCode;
        const char* message;
    } cases[] = {
        {ServiceState::StartPending, 0, "STATUS=Starting"},
        {ServiceState::Running, 0, "READY=1\nSTATUS=Running"},
        {ServiceState::PausePending, 0, "STATUS=Pausing"},
        {ServiceState::Paused, 0, "STATUS=Paused"},
        {ServiceState::ContinuePending, 0, "STATUS=Continuing"},
        {ServiceState::StopPending, 0, "STOPPING=1\nSTATUS=Stopping"},
        {ServiceState::Stopped, 0, "STATUS=Stopped"},
        {ServiceState::Stopped, 70, "STOPPING=1\nSTATUS=Stopped with exit code 70"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ServiceNotifier::MessageFor(c.state, c.exitCode), c.message);
    }
}

TEST(ServiceNotifierTest, ReportsReachTheServiceManagersSocket) {
    // These two checks must come before the NotifySocket, whose constructor sets NOTIFY_SOCKET,
    // and they need a test run started without that variable.
    EXPECT_FALSE(ServiceNotifier::IsServiceManagerPresent());
    EXPECT_FALSE(ServiceNotifier::Report(ServiceState::Running, 0));
    VornTest::NotifySocket manager;
    EXPECT_TRUE(ServiceNotifier::IsServiceManagerPresent());
    EXPECT_TRUE(ServiceNotifier::Report(ServiceState::Running, 0));
    // Each datagram is one message, so the whole text can be compared.
    EXPECT_EQ(manager.Receive(), "READY=1\nSTATUS=Running");
    EXPECT_TRUE(ServiceNotifier::Report(ServiceState::StopPending, 0));
    EXPECT_EQ(manager.Receive(), "STOPPING=1\nSTATUS=Stopping");
}

}  // namespace
