#include "system/route_watch.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cerrno>

namespace Vorn {
namespace Linux {

bool RouteWatch::Open() {
    socket_ =
        WinHandle(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
    if (socket_.IsInvalid()) {
        return false;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE;
    if (::bind(socket_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        socket_.Close();
        return false;
    }
    return true;
}

bool RouteWatch::Drain() {
    bool changed = false;
    char buffer[16384];
    for (;;) {
        sockaddr_nl sender{};
        socklen_t senderSize = sizeof sender;
        const ssize_t count = ::recvfrom(socket_.Get(), buffer, sizeof buffer, 0,
                                         reinterpret_cast<sockaddr*>(&sender), &senderSize);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            // ENOBUFS: messages were dropped, so the states must be read again.
            return changed || errno == ENOBUFS;
        }
        // Only the kernel (port 0) speaks for the system; other senders are ignored.
        if (count > 0 && senderSize == sizeof sender && sender.nl_pid == 0) {
            changed = true;
        }
    }
}

}  // namespace Linux
}  // namespace Vorn
