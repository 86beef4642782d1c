#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Vorn::Registry {

// Value types as the registry numbers them; a value keeps its type and raw bytes unchanged.
enum ValueType : std::uint32_t {
    kTypeNone = 0,
    kTypeSz = 1,
    kTypeExpandSz = 2,
    kTypeBinary = 3,
    kTypeDword = 4,
    kTypeDwordBigEndian = 5,
    kTypeLink = 6,
    kTypeMultiSz = 7,
    kTypeQword = 11,
};

struct Value {
    std::uint32_t type = kTypeNone;
    std::vector<std::uint8_t> data;
};

// Text values are stored as UTF-16 little-endian code units. Encoding throws RegistryError
// (InvalidName) for text that is not valid UTF-8.
std::vector<std::uint8_t> EncodeUtf16Le(const std::string& utf8, bool withTerminator);
// Decodes up to the first NUL unit; an odd last byte is ignored and a lone surrogate becomes
// U+FFFD.
std::string DecodeUtf16Le(const std::uint8_t* data, std::size_t size);
// Number of UTF-16 units the text needs, or nothing when it is not valid UTF-8 or holds a NUL.
std::optional<std::size_t> Utf16Length(const std::string& utf8);

Value MakeStringValue(std::uint32_t type, const std::string& utf8);
Value MakeMultiStringValue(const std::vector<std::string>& items);
Value MakeDwordValue(std::uint32_t number);
Value MakeDwordBigEndianValue(std::uint32_t number);
Value MakeQwordValue(std::uint64_t number);

// A DWORD (little-endian) or big-endian DWORD of exactly four bytes, in host order.
std::optional<std::uint32_t> ReadDword(const Value& value);
// A QWORD of exactly eight bytes.
std::optional<std::uint64_t> ReadQword(const Value& value);
// The texts of a string value (one) or a multi-string value (each item up to the empty item).
std::vector<std::string> ReadMultiString(const Value& value);
bool IsStringType(std::uint32_t type);

}  // namespace Vorn::Registry
