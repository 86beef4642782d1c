#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "display_socket.h"

namespace Vorn {
namespace Desktop {

// Connects to the server of `display` as the X library would, sends a connection setup and waits
// until `deadline` for the first byte of the answer (Ready): a refusal of this setup, which
// carries no authorisation, is an answer too. Nothing of the library is called.
//
// XOpenDisplay waits for that answer without end, holding a lock of the whole library meanwhile:
// a server that takes connections and never answers would hold the caller and every later
// connection of the program to any display. Asked first, within a bound, this keeps such a server
// out (one that answers this and stalls the library's own connection still gets in: a caller
// that must never be held uses AbortableXConnection). `peer`, when given, gets the address of the
// server's socket that was reached (PeerOf), the one the library reaches too; `answered`, when
// given, gets the socket itself once the server answered (to choose the cookie for the server at
// its other end). The connect is made as `user` (AsDisplayUser), the session's user the display
// belongs to.
ServerWait AwaitServerGreeting(const std::string& display, const std::optional<uint32_t>& user,
                               SocketDeadline deadline, std::string* peer = nullptr,
                               WinHandle* answered = nullptr);

}  // namespace Desktop
}  // namespace Vorn
