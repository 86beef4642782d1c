#include "peer_uid.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>

#include <memory>

namespace Vorn {
namespace Http {
namespace {

struct DiagRequest {
    nlmsghdr header;
    inet_diag_req_v2 request;
};

DiagRequest ExactLookup(std::uint16_t localPort, std::uint16_t peerPort) {
    DiagRequest message{};
    message.header.nlmsg_len = sizeof(message);
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = 1;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    const std::uint32_t loopback = htonl(INADDR_LOOPBACK);
    message.request.id.idiag_sport = htons(peerPort);
    message.request.id.idiag_dport = htons(localPort);
    std::memcpy(&message.request.id.idiag_src[0], &loopback, sizeof(loopback));
    std::memcpy(&message.request.id.idiag_dst[0], &loopback, sizeof(loopback));
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    return message;
}

}  // namespace

std::optional<std::uint32_t> LoopbackPeerUid(std::uint16_t localPort, std::uint16_t peerPort) {
    const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) {
        return std::nullopt;
    }
    auto closeSocket = [](int* handle) { close(*handle); };
    int handle = fd;
    std::unique_ptr<int, decltype(closeSocket)> guard(&handle, closeSocket);

    timeval timeout{1, 0};  // the kernel answers at once; never hang a connection on it
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    DiagRequest request = ExactLookup(localPort, peerPort);
    if (sendto(fd, &request, sizeof(request), 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof(kernel)) != static_cast<ssize_t>(sizeof(request))) {
        return std::nullopt;
    }
    alignas(nlmsghdr) char buffer[8192];
    const ssize_t received = recv(fd, buffer, sizeof(buffer), 0);
    if (received <= 0) {
        return std::nullopt;
    }
    int remaining = static_cast<int>(received);
    for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, remaining);
         header = NLMSG_NEXT(header, remaining)) {
        if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
            header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
            return std::nullopt;  // an error answer (no such socket) or a cut-off one
        }
        const auto* answer = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
        if (answer->id.idiag_sport == htons(peerPort) &&
            answer->id.idiag_dport == htons(localPort)) {
            return answer->idiag_uid;
        }
    }
    return std::nullopt;
}

}  // namespace Http
}  // namespace Vorn
