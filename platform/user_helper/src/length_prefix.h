#pragma once

#include <cstddef>
#include <string>

namespace Vorn {
namespace UserHelpers {

// Every text of a helper's channel, a whole message or a field of one, goes behind its length:
// four bytes, least significant first.
constexpr std::size_t kLengthPrefixSize = 4;

inline void AppendLengthPrefix(std::string& text, std::size_t length) {
    for (std::size_t i = 0; i < kLengthPrefixSize; ++i) {
        text.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
    }
}

// The length in the kLengthPrefixSize bytes at `bytes`.
inline std::size_t ReadLengthPrefix(const char* bytes) {
    std::size_t length = 0;
    for (std::size_t i = 0; i < kLengthPrefixSize; ++i) {
        length |= static_cast<std::size_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    return length;
}

}  // namespace UserHelpers
}  // namespace Vorn
