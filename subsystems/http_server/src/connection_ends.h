#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace Vorn {
namespace Http {

// The addresses and ports at both ends of a TCP connection. An IPv4 address fills the first four
// bytes of its array; addresses are in network byte order, ports in host byte order. An
// IPv4-mapped IPv6 connection is told as the IPv4 one it is.
struct ConnectionEnds {
    int family = 0;  // AF_INET or AF_INET6
    std::array<std::uint8_t, 16> localAddress{};
    std::uint16_t localPort = 0;
    std::array<std::uint8_t, 16> peerAddress{};
    std::uint16_t peerPort = 0;

    // The ends of a connected socket; nothing when it is not a connected TCP/IP socket.
    static std::optional<ConnectionEnds> Of(int connectedSocket);
    // Bytes of one address of this family: 4 or 16.
    std::size_t AddressSize() const;
    // "127.0.0.2:40000" or "[::1]:40000", for logs.
    std::string PeerText() const;
};

}  // namespace Http
}  // namespace Vorn
