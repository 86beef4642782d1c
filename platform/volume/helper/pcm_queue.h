#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Vorn {
namespace Audio {

// The reply's PCM (16-bit mono little-endian) waiting for the output stream, played in the order
// appended: the request loop appends, the stream's thread takes.
class PcmQueue {
public:
    // More than any reply: about four minutes at 16 kHz.
    static constexpr std::size_t kLargestQueue = 8 * 1024 * 1024;

    // False when the bytes would take the queue past its bound (none is queued then).
    bool Append(const void* data, std::size_t length);
    // Fills `frames` samples from the front of the queue, silence where it runs out.
    void Fill(std::int16_t* samples, std::size_t frames);
    void Clear();

private:
    std::mutex mutex_;
    std::vector<std::uint8_t> pcm_;
    std::size_t played_ = 0;  // bytes at the front of pcm_ already taken
};

}  // namespace Audio
}  // namespace Vorn
