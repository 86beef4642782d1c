/*
 * Computes a CRC-32 bit by bit without a table; inverting at both ends lets a result serve as the
 * next previous.
 */
#include "crc32.h"

namespace pen_simulator {

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t previous) {
    std::uint32_t crc = ~previous;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

}  // namespace pen_simulator
