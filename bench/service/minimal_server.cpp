// The anchor of the service's start figure: the least a local HTTP server with a discovery record
// does. It listens on a loopback port (VELLIX_MINIMAL_SERVER_PORT, else one the system picks),
// publishes "pid" and "port" under HKLM\Software\Vorn\Rpc\<node> as the service does, and then
// answers every request with 200 and no body, one connection at a time, until it is ended.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "vorn/registry/hive.h"

namespace {

constexpr const char* kReply = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

int ListenOnLoopback(std::uint16_t& port) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener, 16) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return -1;
    }
    port = ntohs(address.sin_port);
    return listener;
}

void Publish(const std::string& node, std::uint16_t port) {
    using namespace Vorn::Registry;
    const KeyPath key = {"Software", "Vorn", "Rpc", node};
    auto hive = Hive::Open(MachineHiveFile(), Access::ReadWrite);
    hive->CreateKey(key, true);
    hive->SetValue(key, "pid", MakeDwordValue(static_cast<std::uint32_t>(getpid())));
    hive->SetValue(key, "port", MakeDwordValue(port));
}

// Reads the request head (or what fits) before answering, so that the client sees a whole
// exchange.
void Answer(int connection) {
    char buffer[4096];
    std::string request;
    ssize_t count = 0;
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < sizeof buffer &&
           (count = read(connection, buffer, sizeof buffer)) > 0) {
        request.append(buffer, static_cast<std::size_t>(count));
    }
    const std::string reply = kReply;
    (void)!write(connection, reply.data(), reply.size());
    close(connection);
}

}  // namespace

int main(int argc, char** argv) {
    const char* wanted = std::getenv("VELLIX_MINIMAL_SERVER_PORT");
    std::uint16_t port = wanted != nullptr ? static_cast<std::uint16_t>(std::atoi(wanted)) : 0;
    const int listener = ListenOnLoopback(port);
    if (listener < 0) {
        std::perror("minimal server: cannot listen");
        return 1;
    }
    try {
        Publish(argc > 1 ? argv[1] : "VellixService", port);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "minimal server: cannot publish: %s\n", error.what());
        return 1;
    }
    for (;;) {
        const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) {
            Answer(connection);
        }
    }
}
