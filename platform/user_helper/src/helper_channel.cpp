/*
 * Moves length-prefixed messages over a socket, with one absolute deadline bounding all the waits
 * of a call. Sending builds one framed buffer for WriteAll; receiving takes the prefix through
 * ReadAll, checks it, then takes the body the same way. Both loops try the socket first and turn
 * to AwaitReady only when it would block. No state is kept between calls, so after a failure
 * partway through a message the stream can't be resumed: the next read would take body bytes for a
 * length.
 */
#include "vorn/user_helper/helper_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "length_prefix.h"

namespace Vorn {
namespace UserHelpers {

namespace {

// Waits until `fd` is ready for `events` or the deadline passes; Done when it is ready.
ChannelResult AwaitReady(int fd, short events, ChannelDeadline deadline) {
    for (;;) {
        int wait = -1;
        if (deadline != kNoChannelDeadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // Less than a whole millisecond left counts as passed, and a passed deadline gives
            // TimedOut without a look at the socket.
            if (left.count() <= 0) {
                return ChannelResult::TimedOut;
            }
            // The cast above rounds down, so one is added: with 2.7 ms left poll gets 3, not 2,
            // and doesn't wake early. The cap of an hour keeps the value within an int; a longer
            // wait goes round the loop again.
            wait = static_cast<int>(std::min<std::int64_t>(left.count() + 1, 60 * 60 * 1000));
        }
        pollfd entry{fd, events, 0};
        const int ready = poll(&entry, 1, wait);
        if (ready > 0) {
            // A hangup or socket error also ends the poll here; the caller's next send or recv
            // finds out which it is.
            return ChannelResult::Done;
        }
        if (ready < 0 && errno != EINTR) {
            return ChannelResult::Broken;
        }
    }
}

ChannelResult WriteAll(int fd, const char* data, std::size_t size, ChannelDeadline deadline) {
    while (size > 0) {
        // Without MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE instead of returning
        // EPIPE.
        const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            data += sent;
            size -= static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EPIPE) {
            return ChannelResult::Closed;
        }
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return ChannelResult::Broken;
        }
        const ChannelResult ready = AwaitReady(fd, POLLOUT, deadline);
        if (ready != ChannelResult::Done) {
            return ready;
        }
    }
    return ChannelResult::Done;
}

ChannelResult ReadAll(int fd, char* data, std::size_t size, ChannelDeadline deadline) {
    while (size > 0) {
        const ssize_t got = recv(fd, data, size, MSG_DONTWAIT);
        if (got > 0) {
            data += got;
            size -= static_cast<std::size_t>(got);
            continue;
        }
        // errno means something only when recv returned -1, so the end of the stream (0) is tested
        // first.
        if (got == 0 || errno == ECONNRESET) {
            return ChannelResult::Closed;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return ChannelResult::Broken;
        }
        const ChannelResult ready = AwaitReady(fd, POLLIN, deadline);
        if (ready != ChannelResult::Done) {
            return ready;
        }
    }
    return ChannelResult::Done;
}

}  // namespace

ChannelResult SendHelperMessage(int fd, const std::string& message, ChannelDeadline deadline,
                                std::size_t largest) {
    if (message.size() > largest || message.size() > UINT32_MAX) {
        return ChannelResult::Broken;
    }
    std::string framed;
    framed.reserve(kLengthPrefixSize + message.size());
    AppendLengthPrefix(framed, message.size());
    framed += message;
    return WriteAll(fd, framed.data(), framed.size(), deadline);
}

ChannelResult ReceiveHelperMessage(int fd, std::string& message, ChannelDeadline deadline,
                                   std::size_t largest) {
    char length[kLengthPrefixSize];
    const ChannelResult head = ReadAll(fd, length, kLengthPrefixSize, deadline);
    if (head != ChannelResult::Done) {
        return head;
    }
    const std::size_t size = ReadLengthPrefix(length);
    // Checked before the buffer is sized, so an announced length can't force a huge allocation.
    if (size > largest) {
        return ChannelResult::Broken;
    }
    // A length of 0 gives an empty message and Done; after any other result the contents may be
    // partial.
    message.assign(size, '\0');
    return ReadAll(fd, message.data(), size, deadline);
}

ChannelResult AwaitHelperMessage(int fd, ChannelDeadline deadline) {
    return AwaitReady(fd, POLLIN, deadline);
}

const char* ChannelResultText(ChannelResult result) {
    switch (result) {
        case ChannelResult::Done:
            return "done";
        case ChannelResult::Closed:
            return "the other end closed the channel";
        case ChannelResult::TimedOut:
            return "no answer in time";
        case ChannelResult::Broken:
            return "the channel broke or carried an oversized message";
    }
    return "unknown";
}

}  // namespace UserHelpers
}  // namespace Vorn
