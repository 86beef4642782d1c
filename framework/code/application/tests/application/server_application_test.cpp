// The service control handler's table, driven without a service manager: a test notification
// socket stands in for it.
#include "vorn/application/server_application.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "notify_socket.h"
#include "vorn/service_host/service_control_loop.h"

namespace {

// Records the hooks it receives.
class RecordingServer : public Vorn::ServerApplication {
public:
    RecordingServer() : Vorn::ServerApplication("recording", "", "") {}
    // One text per hook call with its arguments, such as "session 5 9", so a single comparison
    // checks the hook, its values and the number of calls.
    std::vector<std::string> calls;

    uint32_t OnHardwareProfileChange(uint32_t eventType, void*) override {
        calls.push_back("hardware " + std::to_string(eventType));
        return hardwareResult;
    }
    void OnServicePause() override { calls.push_back("pause"); }
    void OnServiceContinue() override { calls.push_back("continue"); }
    void OnServiceStop() override { calls.push_back("stop"); }
    void OnServicePreShutdown() override { calls.push_back("preshutdown"); }
    void OnServiceShutdown() override { calls.push_back("shutdown"); }
    void OnSessionChange(uint32_t eventType, uint32_t sessionId) override {
        calls.push_back("session " + std::to_string(eventType) + " " + std::to_string(sessionId));
    }
    void OnCustomControl(uint32_t control) override {
        calls.push_back("custom " + std::to_string(control));
    }

    // Differs from the 0 expected of the other controls and from the default of 120, so a 7 can
    // only have come through the overridden hook.
    uint32_t hardwareResult = 7;
};

TEST(ServerApplicationTest, ControlRequestsReachTheirHooksAndTheServiceManager) {
    VornTest::NotifySocket manager;
    RecordingServer server;
    // Passed as the event data of control 14; the hook receives the number 9 from it and not the
    // structure.
    Vorn::SessionNotification session;
    session.sessionId = 9;
    // One row per request: what goes into the handler, the result, the hook text and the status
    // messages in the order they must arrive. Control 4, for instance, calls no hook but reports
    // the running state again, while 6 and 127 do neither and still return 0.
    const struct {
        uint32_t control;
        uint32_t eventType;
        void* eventData;
        uint32_t result;
        const char* call;  // empty: no hook
        std::vector<std::string> messages;
    } cases[] = {
        {2, 0, nullptr, 0, "pause", {"STATUS=Pausing", "STATUS=Paused"}},
        {3, 0, nullptr, 0, "continue", {"STATUS=Continuing", "READY=1\nSTATUS=Running"}},
        {4, 0, nullptr, 0, "", {"READY=1\nSTATUS=Running"}},
        {11, 3, nullptr, 7, "hardware 3", {}},
        {14, 5, &session, 0, "session 5 9", {}},
        {200, 0, nullptr, 0, "custom 200", {}},
        {6, 0, nullptr, 0, "", {}},
        {127, 0, nullptr, 0, "", {}},
        {15, 0, nullptr, 0, "preshutdown", {"STOPPING=1\nSTATUS=Stopping"}},
        {5, 0, nullptr, 0, "shutdown", {"STOPPING=1\nSTATUS=Stopping"}},
        {1, 0, nullptr, 0, "stop", {"STOPPING=1\nSTATUS=Stopping"}},
    };
    for (const auto& c : cases) {
        // The server is shared by the rows, so the calls of the row before are dropped first.
        server.calls.clear();
        // The handler is static and gets the server through its last argument, as a service
        // manager's context pointer would be passed.
        EXPECT_EQ(Vorn::ServerApplication::ServiceControlHandler(c.control, c.eventType,
                                                                 c.eventData, &server),
                  c.result)
            << c.control;
        // Compares the whole list, so a second or unexpected hook call fails as well as a missing
        // one.
        EXPECT_EQ(server.calls, std::string(c.call).empty() ? std::vector<std::string>()
                                                            : std::vector<std::string>{c.call})
            << c.control;
        // Each message is taken off the socket in turn; one too many would surface in the next row
        // that expects a message or in the check after the loop.
        for (const std::string& message : c.messages) {
            EXPECT_EQ(manager.Receive(), message) << c.control;
        }
    }
    // Nothing else was reported.
    EXPECT_EQ(manager.Receive(100), "");
}

TEST(ServerApplicationTest, HardwareProfileChangeIsNotImplementedByDefault) {
    // Uses the base class itself, since RecordingServer overrides the hook and would hide the
    // default result.
    Vorn::ServerApplication server("plain", "", "");
    EXPECT_EQ(Vorn::ServerApplication::ServiceControlHandler(11, 0, nullptr, &server), 120u);
}

}  // namespace
