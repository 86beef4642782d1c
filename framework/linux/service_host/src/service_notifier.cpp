/*
 * Turns a service state into a notification text and sends it with sd_notify if NOTIFY_SOCKET is
 * set. Report looks for the socket first and then takes the text from MessageFor, which depends on
 * its arguments alone.
 */
#include "vorn/service_host/service_notifier.h"

#include <systemd/sd-daemon.h>

#include <cstdlib>

namespace Vorn::Platform {

bool ServiceNotifier::IsServiceManagerPresent() {
    const char* socket = std::getenv("NOTIFY_SOCKET");
    return socket != nullptr && socket[0] != '\0';
}

std::string ServiceNotifier::MessageFor(ServiceState state, std::uint32_t exitCode) {
    switch (state) {
        case ServiceState::StartPending:
            return "STATUS=Starting";
        case ServiceState::Running:
            return "READY=1\nSTATUS=Running";
        case ServiceState::PausePending:
            return "STATUS=Pausing";
        case ServiceState::Paused:
            return "STATUS=Paused";
        case ServiceState::ContinuePending:
            return "STATUS=Continuing";
        case ServiceState::StopPending:
            return "STOPPING=1\nSTATUS=Stopping";
        case ServiceState::Stopped:
            break;
    }
    // The exit code counts only for Stopped: 0 gives the plain text, 70 gives "Stopped with exit
    // code 70".
    if (exitCode == 0) {
        return "STATUS=Stopped";
    }
    return "STOPPING=1\nSTATUS=Stopped with exit code " + std::to_string(exitCode);
}

// sd_notify returns a positive number only when the message was sent, so both 0 and a negative
// error become false.
bool ServiceNotifier::Report(ServiceState state, std::uint32_t exitCode) {
    if (!IsServiceManagerPresent()) {
        return false;
    }
    // The socket stays in the environment: every report of the run goes to the same manager.
    return sd_notify(0, MessageFor(state, exitCode).c_str()) > 0;
}

}  // namespace Vorn::Platform
