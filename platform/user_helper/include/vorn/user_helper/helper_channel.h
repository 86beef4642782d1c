#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace Vorn {
namespace UserHelpers {

// The channels between a program and a helper of ours that runs as the desktop's user (socket
// pairs): each message is a 4-byte little-endian length and that many bytes, at most a bound.
// Both ends use it; it links nothing but the C library, as the helper programs link nothing of
// the framework.
constexpr std::size_t kLargestHelperMessage = 64 * 1024;

using ChannelDeadline = std::chrono::steady_clock::time_point;
// For a helper's own waits for its next request: the program may take its time.
constexpr ChannelDeadline kNoChannelDeadline = ChannelDeadline::max();

enum class ChannelResult {
    Done,
    Closed,    // the other end went (nothing, or only part of a message, came)
    TimedOut,  // the deadline passed first
    Broken,    // an error of the socket, or a length above the bound
};

// Writes one message, waiting at most until `deadline` for room in the socket (every call on it
// is non-blocking, whatever the descriptor's mode). A message above `largest` is refused (Broken).
ChannelResult SendHelperMessage(int fd, const std::string& message, ChannelDeadline deadline,
                                std::size_t largest = kLargestHelperMessage);
// Reads one message into `message`, waiting at most until `deadline`; one announced above
// `largest` is Broken, and nothing of it is read.
ChannelResult ReceiveHelperMessage(int fd, std::string& message, ChannelDeadline deadline,
                                   std::size_t largest = kLargestHelperMessage);
// Waits at most until `deadline` for the first byte of a message (or the channel's end): Done
// when there is something to read.
ChannelResult AwaitHelperMessage(int fd, ChannelDeadline deadline);
const char* ChannelResultText(ChannelResult result);

}  // namespace UserHelpers
}  // namespace Vorn
