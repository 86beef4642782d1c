#pragma once

#include <cstddef>
#include <cstdint>

namespace pen_simulator {

// CRC-32 (the reflected 0xEDB88320 polynomial), continued from a previous value.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t previous = 0);

}  // namespace pen_simulator
