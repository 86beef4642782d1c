/*
 * Turns a DISPLAY value into a connected, non-blocking socket. ParseDisplayName splits the text
 * into protocol, host, display number and screen, and ConnectDisplaySocket chooses from those
 * parts between a local socket and TCP. A local connect succeeds or fails at once, while a TCP
 * connect may stay in progress and is then waited for by WaitForSocket, up to the caller's
 * deadline or its cancel descriptor. Failures come back as a ServerWait value, Refused unless
 * something more exact is known.
 */
#include "display_socket.h"

#include <errno.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstring>
#include <mutex>

namespace Vorn {
namespace Desktop {

namespace {

constexpr const char* kLocalSocketFolder = "/tmp/.X11-unix";
constexpr unsigned long kFirstTcpPort = 6000;
constexpr unsigned long kLastTcpPort = 65535;

// A display or screen number: digits, not too many for one.
bool IsNumber(const std::string& text) {
    // At most five digits keeps the later std::stoul from throwing: 99999 fits even a 32-bit
    // unsigned long. Empty text is refused here too, so "host:" and ":0." name no display.
    if (text.empty() || text.size() > 5) {
        return false;
    }
    for (const char c : text) {
        // The cast matters because isdigit is undefined for the negative values a plain char may
        // hold.
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// A local display's socket: the abstract one first, then the file, as the library tries them.
DisplaySocket ConnectLocal(unsigned long number) {
    const std::string path = std::string(kLocalSocketFolder) + "/X" + std::to_string(number);
    DisplaySocket reached;
    for (const bool abstract : {true, false}) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::size_t offset = abstract ? 1 : 0;  // an abstract name starts with a zero byte
        // The path always fits: with five digits it has 21 characters, far below the size of
        // sun_path. The terminating zero comes from the zeroed address.
        std::memcpy(address.sun_path + offset, path.c_str(), path.size());
        // An abstract name is as long as the length says, so trailing zeros must not be counted or
        // they would name another socket. For display 0 the path has 17 characters, which gives 2
        // + 1 + 17 = 20 for the abstract name and 19 for the file.
        const auto length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
        WinHandle socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (socket.Get() < 0) {
            return reached;
        }
        if (connect(socket.Get(), reinterpret_cast<sockaddr*>(&address), length) == 0) {
            reached.socket = std::move(socket);
            return reached;
        }
        if (errno == EAGAIN) {
            reached.failure = ServerWait::Silent;  // its queue is full: it takes no connections
            return reached;
        }
        // These two errors mean that nobody listens under this name, so the file is tried next.
        // Another error, such as a denied permission, ends the search as Refused.
        if (errno != ENOENT && errno != ECONNREFUSED) {
            return reached;
        }
    }
    return reached;
}

// Tries the host's addresses in the resolver's order. An address that fails gives way to the next,
// but a wait that does not end in Ready stops the loop, since the deadline and the cancel
// descriptor are shared by all addresses.
DisplaySocket ConnectTcp(const std::string& host, unsigned long port, SocketDeadline deadline,
                         int cancel) {
    DisplaySocket reached;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.empty() ? "localhost" : host.c_str(), std::to_string(port).c_str(), &hints,
                    &found) != 0) {
        return reached;
    }
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        WinHandle socket(
            ::socket(entry->ai_family, entry->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (socket.Get() < 0) {
            continue;
        }
        if (connect(socket.Get(), entry->ai_addr, entry->ai_addrlen) != 0) {
            if (errno != EINPROGRESS) {
                continue;
            }
            const ServerWait wait = WaitForSocket(socket.Get(), POLLOUT, deadline, cancel);
            if (wait != ServerWait::Ready) {
                reached.failure = wait;
                break;
            }
            // A failed connect makes the socket writable as well, so only SO_ERROR tells whether
            // the connection stands.
            int error = 0;
            socklen_t size = sizeof error;
            if (getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
                continue;
            }
        }
        reached.socket = std::move(socket);
        break;
    }
    // The loop leaves by break, not by return, so that the list is freed on success and failure
    // alike.
    freeaddrinfo(found);
    return reached;
}

}  // namespace

std::optional<DisplayName> ParseDisplayName(const std::string& display) {
    if (display.empty() || display.front() == '/') {
        return std::nullopt;  // a socket's path: no display the library reaches here
    }
    // The last colon is the separator, because an IPv6 host has colons of its own: "tcp/[::1]:0.1"
    // gives protocol "tcp", host "::1", number 0 and screen 1.
    const auto colon = display.rfind(':');
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    DisplayName name;
    const auto slash = display.rfind('/', colon);
    const std::size_t hostAt = slash == std::string::npos ? 0 : slash + 1;
    if (slash != std::string::npos) {
        name.protocol = display.substr(0, slash);
    }
    name.host = display.substr(hostAt, colon - hostAt);
    if (!name.host.empty() && name.host.back() == ':') {
        return std::nullopt;  // DECnet ("host::0")
    }
    std::string number = display.substr(colon + 1);
    const auto dot = number.find('.');
    if (dot != std::string::npos) {
        const std::string screen = number.substr(dot + 1);
        if (!IsNumber(screen)) {
            return std::nullopt;
        }
        name.screen = std::stoul(screen);
        number.resize(dot);
    }
    if (!IsNumber(number)) {
        return std::nullopt;
    }
    name.number = std::stoul(number);
    // The resolver takes an IPv6 address without its brackets.
    if (name.host.size() > 2 && name.host.front() == '[' && name.host.back() == ']') {
        name.host = name.host.substr(1, name.host.size() - 2);
    }
    return name;
}

ServerWait WaitForSocket(int fd, short events, SocketDeadline deadline, int cancel) {
    for (;;) {
        // Rounded up, so that 0.4 ms left becomes a wait of 1 ms instead of counting as a deadline
        // already passed. The rest is computed anew each round, so signals do not lengthen the
        // wait.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return ServerWait::Silent;
        }
        pollfd fds[2] = {{fd, events, 0}, {cancel, POLLIN, 0}};
        const int ready = poll(fds, cancel >= 0 ? 2 : 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) {
            return ServerWait::Refused;
        }
        // Looked at before the socket, so a cancel wins when both are ready.
        if (ready > 0 && cancel >= 0 && fds[1].revents != 0) {
            return ServerWait::Cancelled;
        }
        if (ready > 0 && fds[0].revents != 0) {
            return ServerWait::Ready;
        }
    }
}

DisplaySocket ConnectDisplaySocket(const DisplayName& name, SocketDeadline deadline, int cancel) {
    // An empty host is local only without a protocol: ":0" goes to the local socket, "tcp/:0" to
    // TCP on localhost.
    const bool local = name.protocol == "unix" ||
                       (name.protocol.empty() && (name.host.empty() || name.host == "unix"));
    if (local) {
        return ConnectLocal(name.number);
    }
    const bool tcp = name.protocol.empty() || name.protocol == "tcp" || name.protocol == "inet" ||
                     name.protocol == "inet6";
    // The highest display number with a valid port is 65535 - 6000 = 59535.
    if (!tcp || name.number > kLastTcpPort - kFirstTcpPort) {
        return {};
    }
    return ConnectTcp(name.host, kFirstTcpPort + name.number, deadline, cancel);
}

void IgnoreBrokenPipes() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            signal(SIGPIPE, SIG_IGN);
        }
    });
}

}  // namespace Desktop
}  // namespace Vorn
