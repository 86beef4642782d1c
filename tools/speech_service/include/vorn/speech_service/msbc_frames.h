#pragma once

#include <cstdint>
#include <vector>

namespace Vorn::Testing {

// `count` mSBC frames (57 bytes each, libsbc's encoder) of a 440 Hz tone at 16 kHz, 7.5 ms each:
// what a pen's microphone sends, before the pen cuts each frame to 55 bytes.
std::vector<std::vector<std::uint8_t>> MakeMsbcFrames(int count);

}  // namespace Vorn::Testing
