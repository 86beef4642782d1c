/*
 * Makes one bounded exchange with an X server: connects as the user, sends the 12 setup bytes,
 * then waits for a single byte back. The connect and both loops share one deadline, so a slow
 * connect leaves less time for the answer. A wait that does not end Ready is returned as it is.
 */
#include "server_greeting.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstddef>
#include <utility>

#include "display_user.h"
#include "display_watchdog.h"

namespace Vorn {
namespace Desktop {

ServerWait AwaitServerGreeting(const std::string& display, const std::optional<uint32_t>& user,
                               SocketDeadline deadline, std::string* peer, WinHandle* answered) {
    const auto name = ParseDisplayName(display);
    if (!name) {
        return ServerWait::Refused;
    }
    DisplaySocket reached;
    if (!AsDisplayUser(user, [&] { reached = ConnectDisplaySocket(*name, deadline, -1); })) {
        return ServerWait::Refused;
    }
    const int fd = reached.socket.Get();
    if (fd < 0) {
        return reached.failure;
    }
    if (peer) {
        *peer = PeerOf(fd);
    }
    // Byte order, protocol 11.0, no authorisation name or data.
    const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::size_t sent = 0;
    while (sent < sizeof setup) {
        // One call may take only part of the setup: after 5 bytes, the next sends the other 7.
        // MSG_NOSIGNAL makes a closed peer an error here instead of a SIGPIPE.
        const ssize_t written = send(fd, setup + sent, sizeof setup - sent, MSG_NOSIGNAL);
        if (written > 0) {
            sent += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR) {
            return ServerWait::Refused;
        }
        const ServerWait wait = WaitForSocket(fd, POLLOUT, deadline, -1);
        if (wait != ServerWait::Ready) {
            return wait;
        }
    }
    for (;;) {
        const ServerWait wait = WaitForSocket(fd, POLLIN, deadline, -1);
        if (wait != ServerWait::Ready) {
            return wait;
        }
        unsigned char first = 0;
        // This byte is taken off the stream; whoever receives the socket reads on from the second.
        const ssize_t read = recv(fd, &first, 1, 0);
        if (read == 1) {
            if (answered) {
                *answered = std::move(reached.socket);
            }
            return ServerWait::Ready;
        }
        // A read of 0 sets no errno, so it is tested first.
        if (read == 0 || (errno != EAGAIN && errno != EINTR)) {
            return ServerWait::Refused;  // closed without a word
        }
    }
}

}  // namespace Desktop
}  // namespace Vorn
