#include "vorn/string/guid.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <random>

#include "vorn/string/byte_buffer.h"

namespace Vorn {

namespace {

// Fills the bytes from the kernel's random source; falls back to std::random_device should the
// call be unavailable (creating an identifier reports no failure).
void FillRandom(Guid::Bytes& bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
        } else if (got < 0 && errno != EINTR) {
            break;
        }
    }
    if (filled < bytes.size()) {
        std::random_device device;
        for (auto& byte : bytes) {
            byte = static_cast<std::uint8_t>(device());
        }
    }
}

}  // namespace

Guid Guid::Create() {
    Bytes bytes{};
    FillRandom(bytes);
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4: random
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return Guid(bytes);
}

std::string Guid::ToString(const std::string& separator, bool upperCase) const {
    static constexpr char kLower[] = "0123456789abcdef";
    static constexpr char kUpper[] = "0123456789ABCDEF";
    const char* digits = upperCase ? kUpper : kLower;
    std::string text;
    text.reserve(32 + 4 * separator.size());
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        // Groups of 4, 2, 2, 2 and 6 bytes.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += separator;
        }
        text += digits[bytes_[i] >> 4];
        text += digits[bytes_[i] & 0x0F];
    }
    return text;
}

std::optional<Guid> Guid::Parse(const std::string& text) {
    constexpr std::size_t kBracedLength = 38;
    if (text.size() != kBracedLength || text.front() != '{' || text.back() != '}') {
        return std::nullopt;
    }
    // Where each group of digits starts and how many bytes it holds.
    struct Group {
        std::size_t start;
        std::size_t bytes;
    };
    constexpr Group kGroups[] = {{1, 4}, {10, 2}, {15, 2}, {20, 2}, {25, 6}};
    Bytes bytes{};
    std::size_t next = 0;
    for (const Group& group : kGroups) {
        const ByteBuffer decoded = HexToBytes(text.substr(group.start, 2 * group.bytes));
        if (decoded.size != group.bytes) {
            return std::nullopt;  // a character that is no hexadecimal digit
        }
        std::copy(decoded.data.get(), decoded.data.get() + decoded.size, bytes.begin() + next);
        next += group.bytes;
    }
    return Guid(bytes);
}

std::string Guid::ToBracedString() const {
    return "{" + ToString("-", true) + "}";
}

}  // namespace Vorn
