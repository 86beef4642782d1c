/*
 * Writes bytes or integers as hexadecimal text; the signed overloads hand over to the unsigned
 * ones of the same width.
 */
#include "vorn/extras/string/hex_text.h"

#include "vorn/string/format.h"

namespace Vorn {

std::string ToHex(const std::uint8_t* bytes, std::size_t length, bool upperCase) {
    static constexpr char kLower[] = "0123456789abcdef";
    static constexpr char kUpper[] = "0123456789ABCDEF";
    const char* digits = upperCase ? kUpper : kLower;
    std::string text;
    // A null pointer gives the empty text whatever the length says.
    if (bytes == nullptr) {
        return text;
    }
    text.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        // The byte 0xAB gives index 10 and then index 11, so "AB".
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

// A signed value is written as the bits of its unsigned twin, so -1 gives all "F" digits.
std::string ToHex(std::int32_t value, bool upperCase) {
    return ToHex(static_cast<std::uint32_t>(value), upperCase);
}

std::string ToHex(std::uint32_t value, bool upperCase) {
    return Format(upperCase ? "%08?X" : "%08?x", value);
}

// The cast keeps all 64 bits, so -2 is written as fifteen "F" digits and an "E".
std::string ToHex(std::int64_t value, bool upperCase) {
    return ToHex(static_cast<std::uint64_t>(value), upperCase);
}

std::string ToHex(std::uint64_t value, bool upperCase) {
    return Format(upperCase ? "%016?X" : "%016?x", value);
}

}  // namespace Vorn
