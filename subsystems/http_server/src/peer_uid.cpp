/*
 * Finds the account that owns the other end of a loopback TCP connection by asking the kernel's
 * socket diagnostics over netlink. LoopbackPeerUid sends the question built by ExactLookup and
 * passes the reply to PeerUidFromAnswer, which checks it against the same connection ends. A
 * failure at any step gives an empty result, never a guessed account.
 */
#include "peer_uid.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>

namespace Vorn {
namespace Http {
namespace {

constexpr std::uint32_t kSequence = 1;

struct DiagRequest {
    nlmsghdr header;
    inet_diag_req_v2 request;
};

// Asks for the one socket bound to the peer end and connected to the local end.
DiagRequest ExactLookup(const ConnectionEnds& ends) {
    DiagRequest message{};
    message.header.nlmsg_len = sizeof(message);
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // Without a dump flag the kernel looks up a single socket instead of listing them.
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = kSequence;
    message.request.sdiag_family = static_cast<std::uint8_t>(ends.family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    // The ends are given as the peer's socket sees them: for a client on port 50000 connected to
    // our 8080, source is 50000 and destination 8080. Swapped, the lookup would find our own
    // socket and so our own account.
    message.request.id.idiag_sport = htons(ends.peerPort);
    message.request.id.idiag_dport = htons(ends.localPort);
    std::memcpy(message.request.id.idiag_src, ends.peerAddress.data(), ends.AddressSize());
    std::memcpy(message.request.id.idiag_dst, ends.localAddress.data(), ends.AddressSize());
    // We know no cookie for the socket, so the lookup goes by addresses and ports alone.
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    return message;
}

// The kernel's lookup can fall back to a listening socket on the same port, so the answer is
// compared with both ends. Ports in it are in network byte order.
bool NamesThePeerSocket(const inet_diag_msg& answer, const ConnectionEnds& ends) {
    return answer.idiag_family == ends.family && answer.id.idiag_sport == htons(ends.peerPort) &&
           answer.id.idiag_dport == htons(ends.localPort) &&
           std::memcmp(answer.id.idiag_src, ends.peerAddress.data(), ends.AddressSize()) == 0 &&
           std::memcmp(answer.id.idiag_dst, ends.localAddress.data(), ends.AddressSize()) == 0;
}

// Closes the descriptor on each of the early returns in LoopbackPeerUid.
class NetlinkSocket {
public:
    NetlinkSocket() : fd_(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)) {}
    ~NetlinkSocket() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;
    int Fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace

// The buffer must be aligned for nlmsghdr, as headers are read in place.
std::optional<std::uint32_t> PeerUidFromAnswer(const void* answer, std::size_t size,
                                               const ConnectionEnds& ends, std::uint32_t sequence) {
    std::optional<std::uint32_t> uid;
    // Signed because NLMSG_NEXT subtracts the padded length: a last message of 75 bytes takes off
    // 76 and leaves -1, which ends the loop.
    int remaining = static_cast<int>(size);
    for (auto* header = static_cast<const nlmsghdr*>(answer); NLMSG_OK(header, remaining);
         header = NLMSG_NEXT(header, remaining)) {
        if (header->nlmsg_seq != sequence) {
            return std::nullopt;  // not the answer to this question
        }
        if (header->nlmsg_type == NLMSG_DONE) {
            break;
        }
        if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
            header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
            return std::nullopt;  // an error (no such socket) or a cut-off answer
        }
        inet_diag_msg socket;
        // The length check above keeps this copy inside the message.
        std::memcpy(&socket, NLMSG_DATA(header), sizeof(socket));
        // Only an established socket counts, and two messages naming different accounts give no
        // answer at all.
        if (!NamesThePeerSocket(socket, ends) || socket.idiag_state != TCP_ESTABLISHED ||
            (uid && *uid != socket.idiag_uid)) {
            return std::nullopt;
        }
        uid = socket.idiag_uid;
    }
    return remaining > 0 ? std::nullopt : uid;  // bytes left over: a cut-off message
}

std::optional<std::uint32_t> LoopbackPeerUid(const ConnectionEnds& ends) {
    NetlinkSocket kernel;
    if (kernel.Fd() < 0) {
        return std::nullopt;
    }
    timeval timeout{1, 0};  // the kernel answers at once; never hang a connection on it
    setsockopt(kernel.Fd(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));

    sockaddr_nl address{};
    // The port id left at zero addresses the kernel itself.
    address.nl_family = AF_NETLINK;
    DiagRequest request = ExactLookup(ends);
    if (sendto(kernel.Fd(), &request, sizeof(request), 0, reinterpret_cast<sockaddr*>(&address),
               sizeof(address)) != static_cast<ssize_t>(sizeof(request))) {
        return std::nullopt;
    }
    alignas(nlmsghdr) char buffer[8192];
    // MSG_TRUNC: the size of the whole answer, so that a cut-off one is recognised.
    const ssize_t received = recv(kernel.Fd(), buffer, sizeof(buffer), MSG_TRUNC);
    // A 9000-byte answer returns 9000 although only 8192 bytes were stored; parsing by that size
    // would read past the buffer. A timeout gives -1.
    if (received <= 0 || static_cast<std::size_t>(received) > sizeof(buffer)) {
        return std::nullopt;
    }
    return PeerUidFromAnswer(buffer, static_cast<std::size_t>(received), ends, kSequence);
}

}  // namespace Http
}  // namespace Vorn
