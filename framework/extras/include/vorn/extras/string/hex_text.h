#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Vorn {

// Two hexadecimal digits per byte, high half first; an empty buffer gives an empty text.
std::string ToHex(const std::uint8_t* bytes, std::size_t length, bool upperCase);

// A value as a fixed number of hexadecimal digits, zero-padded: eight for 32-bit values, sixteen
// for 64-bit ones. Signed values are written as their two's complement bits (-1 is all "F").
std::string ToHex(std::int32_t value, bool upperCase);
std::string ToHex(std::uint32_t value, bool upperCase);
std::string ToHex(std::int64_t value, bool upperCase);
std::string ToHex(std::uint64_t value, bool upperCase);

}  // namespace Vorn
