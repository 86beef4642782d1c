#include "vorn/test_support/quiet_display.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace Vorn::Testing {

namespace {

// A display numbered n is reached on TCP port 6000 + n.
constexpr int kFirstDisplayPort = 6000;

}  // namespace

QuietDisplay::QuietDisplay(Manner manner) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // Never accepted while clients wait (but the first, when it is answered): each client's
    // connection waits in the queue, which holds plenty of them.
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd_, SOMAXCONN) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ntohs(address.sin_port) <= kFirstDisplayPort) {
        return;
    }
    name_ = "127.0.0.1:" + std::to_string(ntohs(address.sin_port) - kFirstDisplayPort);
    if (manner == Manner::AnswersOnce) {
        stop_ = eventfd(0, EFD_CLOEXEC);
        answering_ = std::thread([this] { AnswerFirst(); });
    }
}

QuietDisplay::~QuietDisplay() {
    if (answering_.joinable()) {
        const std::uint64_t one = 1;
        (void)!write(stop_, &one, sizeof one);
        answering_.join();
    }
    taken_.insert(taken_.end(), {fd_, stop_, answered_});
    for (const int fd : taken_) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void QuietDisplay::AnswerFirst() {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_, POLLIN, 0}};
    if (poll(fds, 2, -1) <= 0 || fds[1].revents != 0) {
        return;
    }
    answered_ = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (answered_ >= 0) {
        const unsigned char failed = 0;  // the first byte of a refusal
        (void)!send(answered_, &failed, 1, MSG_NOSIGNAL);
    }
    firstAnswered_ = true;
}

std::size_t QuietDisplay::Connections() {
    if (answering_.joinable()) {
        if (!firstAnswered_) {
            return 0;  // the first is not taken from the queue: it is to be answered
        }
        answering_.join();
    }
    // A connection its client has given up on still waits in the queue.
    for (int taken; fd_ >= 0 && (taken = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
        taken_.push_back(taken);
    }
    return taken_.size() + (answered_ >= 0 ? 1 : 0);
}

}  // namespace Vorn::Testing
