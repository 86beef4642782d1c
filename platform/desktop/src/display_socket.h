#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "vorn/system/win_handle.h"

namespace Vorn {
namespace Desktop {

using SocketDeadline = std::chrono::steady_clock::time_point;

// What a DISPLAY value names, as the X library reads it: [protocol/][host]:number[.screen].
struct DisplayName {
    std::string protocol;
    std::string host;
    unsigned long number = 0;
    unsigned long screen = 0;
};

// Nothing for a value the library reaches no display's socket by (a socket's path, a DECnet name).
std::optional<DisplayName> ParseDisplayName(const std::string& display);

// How a wait for a display's server ended.
enum class ServerWait {
    Ready,      // what was waited for happened (or the socket failed: the next call tells)
    Refused,    // nothing there, or the connection was refused or closed
    Silent,     // the deadline came first, or the server takes no connections
    Cancelled,  // the cancel descriptor became readable first
};

// Waits until `fd` is ready for `events` (poll's), the deadline comes, or `cancel` (-1 for none)
// becomes readable.
ServerWait WaitForSocket(int fd, short events, SocketDeadline deadline, int cancel);

// A socket connected to the display's server as the X library connects one: a local display's
// abstract socket, else its file in /tmp/.X11-unix; another host's over TCP (port 6000 + number).
// Non-blocking. The failure is set when there is no socket.
struct DisplaySocket {
    WinHandle socket;
    ServerWait failure = ServerWait::Refused;
};
DisplaySocket ConnectDisplaySocket(const DisplayName& name, SocketDeadline deadline, int cancel);

// Makes a write to a socket whose server went away, or that an abort shut down, fail instead of
// ending the program through SIGPIPE (xcb writes with plain writes); a handler the program set
// itself is left alone. Once per program; for whatever writes to a display's socket.
void IgnoreBrokenPipes();

}  // namespace Desktop
}  // namespace Vorn
