#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace Vorn {
namespace Http {

// How a local server listens and what it tolerates of its clients. It always listens on the
// loopback address 127.0.0.1.
struct ServerSettings {
    // 0: the system picks a free port.
    std::uint16_t port = 0;
    // Largest request body; a larger one gets 413 and the connection is closed.
    std::size_t bodyLimit = 1024 * 1024;
    // A client that takes longer than this to send a whole request (or to take a reply) is
    // disconnected; this also ends connections that never send anything.
    std::chrono::milliseconds readTimeout{30000};
    // Bytes and texts waiting to go out on one WebSocket connection; a push beyond either limit
    // closes the connection (its peer has stopped reading).
    std::size_t websocketQueueBytes = 8 * 1024 * 1024;
    std::size_t websocketQueueTexts = 4096;
    // Largest text a WebSocket client may send.
    std::size_t websocketMessageLimit = 64 * 1024;
    // A WebSocket connection that has received nothing for half this time is sent a ping; one that
    // stays silent for the other half as well is closed.
    std::chrono::milliseconds websocketIdleTimeout{60000};
    // Connections of allowed accounts open at once; further ones are closed at once.
    std::size_t maxConnections = 512;
    // Connections of one account open at once, so that no account can keep the others out;
    // further ones are closed at once. Connections of refused accounts, which only wait to be
    // told so, share one such allowance and take no place of the others.
    std::size_t maxConnectionsPerPeer = 128;
    // Connections whose peer account is still being looked up (whether it is the desktop's
    // user), one account after another and once for all of an account's connections, off the
    // threads that serve the others; further ones are closed at once. Open connections whose
    // request (answered 503 when there is no place) or WebSocket text (closed) waits for the
    // account to be looked up again wait in the same line.
    std::size_t maxConnectionsAwaitingAdmission = 64;
    // Of these, connections of one account, so that no account's crowd keeps another's out.
    std::size_t maxConnectionsAwaitingAdmissionPerPeer = 16;
    // Threads that run the connections and call the handlers.
    int threads = 2;
    // How long Stop lets the handlers still running finish and the connections close before it
    // stops serving; a handler running longer is still waited for.
    std::chrono::milliseconds windDown{5000};
};

}  // namespace Http
}  // namespace Vorn
