/*
 * Reads both ends of a connected socket from the kernel and brings them into one form. EndOf
 * converts each address, and Of returns a result only when both could be read and share a family.
 * Unused address bytes stay zero, so equal IPv4 addresses match over the whole array.
 */
#include "connection_ends.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace Vorn {
namespace Http {
namespace {

struct End {
    int family = 0;
    std::array<std::uint8_t, 16> address{};
    std::uint16_t port = 0;
};

std::optional<End> EndOf(const sockaddr_storage& storage) {
    End end;
    if (storage.ss_family == AF_INET) {
        const auto& address = reinterpret_cast<const sockaddr_in&>(storage);
        end.family = AF_INET;
        std::memcpy(end.address.data(), &address.sin_addr, sizeof(address.sin_addr));
        end.port = ntohs(address.sin_port);
        return end;
    }
    if (storage.ss_family == AF_INET6) {
        const auto& address = reinterpret_cast<const sockaddr_in6&>(storage);
        end.port = ntohs(address.sin6_port);
        if (IN6_IS_ADDR_V4MAPPED(&address.sin6_addr)) {
            end.family = AF_INET;
            std::memcpy(end.address.data(), &address.sin6_addr.s6_addr[12], 4);
        } else {
            end.family = AF_INET6;
            std::memcpy(end.address.data(), &address.sin6_addr, sizeof(address.sin6_addr));
        }
        return end;
    }
    return std::nullopt;
}

}  // namespace

std::optional<ConnectionEnds> ConnectionEnds::Of(int connectedSocket) {
    sockaddr_storage local{};
    sockaddr_storage peer{};
    // The calls read these as buffer sizes and overwrite them with the address sizes, so they must
    // be set beforehand.
    socklen_t localSize = sizeof(local);
    socklen_t peerSize = sizeof(peer);
    if (getsockname(connectedSocket, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
        getpeername(connectedSocket, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) {
        return std::nullopt;
    }
    const auto localEnd = EndOf(local);
    const auto peerEnd = EndOf(peer);
    // ConnectionEnds has one family for both addresses, so mixed ends cannot be told.
    if (!localEnd || !peerEnd || localEnd->family != peerEnd->family) {
        return std::nullopt;
    }
    ConnectionEnds ends;
    ends.family = localEnd->family;
    ends.localAddress = localEnd->address;
    ends.localPort = localEnd->port;
    ends.peerAddress = peerEnd->address;
    ends.peerPort = peerEnd->port;
    return ends;
}

std::size_t ConnectionEnds::AddressSize() const {
    return family == AF_INET6 ? 16 : 4;
}

std::string ConnectionEnds::PeerText() const {
    // Stays empty if inet_ntop fails, as it does for the default family 0.
    char text[INET6_ADDRSTRLEN] = "";
    inet_ntop(family, peerAddress.data(), text, sizeof(text));
    const std::string port = ":" + std::to_string(peerPort);
    // The brackets keep the colons of an IPv6 address apart from the one before the port.
    return family == AF_INET6 ? "[" + std::string(text) + "]" + port : text + port;
}

}  // namespace Http
}  // namespace Vorn
