#pragma once

#include <cstdint>
#include <string>

namespace Vorn::Platform {

// The states of a service as its control handler and the service manager know them.
enum class ServiceState : std::uint32_t {
    Stopped = 1,
    StartPending = 2,
    StopPending = 3,
    Running = 4,
    ContinuePending = 5,
    PausePending = 6,
    Paused = 7,
};

// Tells the service manager (systemd, through the socket named by NOTIFY_SOCKET) what state the
// service is in: READY=1 once it runs, STOPPING=1 when it begins to stop, and a STATUS= line for
// every state; a stop with a non-zero exit code says so in its status line.
class ServiceNotifier {
public:
    // Whether the process was started by the service manager with a notification socket.
    static bool IsServiceManagerPresent();
    // The message for a state, as sent.
    static std::string MessageFor(ServiceState state, std::uint32_t exitCode);
    // False when there is no service manager to tell or the message could not be sent.
    static bool Report(ServiceState state, std::uint32_t exitCode);
};

}  // namespace Vorn::Platform
