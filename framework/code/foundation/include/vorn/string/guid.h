#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace Vorn {

// A globally unique identifier: 16 bytes in the order of its text form (a 32-bit field, two
// 16-bit fields and 8 further bytes, each multi-byte field most significant byte first).
class Guid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    Guid() = default;  // all zero
    explicit Guid(const Bytes& bytes) : bytes_(bytes) {}

    // A new random identifier (version 4, RFC 4122 variant).
    static Guid Create();

    // Reads the braced form: exactly 38 characters, "{" first and "}" last, hexadecimal digits
    // (either case) at the places of the 8-4-4-4-12 groups. The four characters between the groups
    // are not looked at. Nothing for any other text.
    static std::optional<Guid> Parse(const std::string& text);

    // Two hexadecimal digits per byte in groups of 8-4-4-4-12 digits, the separator between the
    // groups: with "-" the usual form without braces, with "" 32 digits.
    std::string ToString(const std::string& separator = "-", bool upperCase = false) const;
    // "{" + ToString("-", true) + "}": 38 characters.
    std::string ToBracedString() const;

    const Bytes& GetBytes() const noexcept { return bytes_; }

    friend bool operator==(const Guid& a, const Guid& b) { return a.bytes_ == b.bytes_; }
    friend bool operator!=(const Guid& a, const Guid& b) { return !(a == b); }

private:
    Bytes bytes_{};
};

}  // namespace Vorn
