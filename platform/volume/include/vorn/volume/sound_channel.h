#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace Vorn {
namespace Audio {

// The channel between a program and its sound helper (a socket pair): each message is a 4-byte
// little-endian length and that many bytes, at most kLargestSoundMessage. Both ends use it; it
// links nothing but the C library, as the helper program links nothing of the framework.
constexpr std::size_t kLargestSoundMessage = 64 * 1024;

using SoundDeadline = std::chrono::steady_clock::time_point;
// For the helper's own waits for its next request: the program may take its time.
constexpr SoundDeadline kNoSoundDeadline = SoundDeadline::max();

enum class ChannelResult {
    Done,
    Closed,    // the other end went (nothing, or only part of a message, came)
    TimedOut,  // the deadline passed first
    Broken,    // an error of the socket, or a length above the bound
};

// Writes one message, waiting at most until `deadline` for room in the socket (every call on it
// is non-blocking, whatever the descriptor's mode). A message above the bound is refused (Broken).
ChannelResult SendSoundMessage(int fd, const std::string& message, SoundDeadline deadline);
// Reads one message into `message`, waiting at most until `deadline`.
ChannelResult ReceiveSoundMessage(int fd, std::string& message, SoundDeadline deadline);
const char* ChannelResultText(ChannelResult result);

}  // namespace Audio
}  // namespace Vorn
