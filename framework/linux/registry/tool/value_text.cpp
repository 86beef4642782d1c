/*
 * Converts registry values between command-line text and typed data. One table links type names
 * and type numbers in both directions; ParseValue picks a parser by type, and FormatValue tries
 * the readable forms in turn before it falls back to hexadecimal. Bad input is reported as
 * std::invalid_argument, whose text is meant for the user.
 */
#include "value_text.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace Vorn::Registry {
namespace {

struct TypeEntry {
    const char* name;
    std::uint32_t type;
};

constexpr TypeEntry kTypes[] = {
    {"sz", kTypeSz},
    {"expand_sz", kTypeExpandSz},
    {"binary", kTypeBinary},
    {"dword", kTypeDword},
    {"dword_be", kTypeDwordBigEndian},
    {"link", kTypeLink},
    {"multi_sz", kTypeMultiSz},
    {"qword", kTypeQword},
};

// Base 0 lets strtoull choose the base from the prefix: 16, 0x10 and 020 all give 16.
std::uint64_t ParseNumber(const std::string& text, std::uint64_t max) {
    // strtoull accepts a leading minus and would wrap -1 to the largest value, and an empty text
    // could pass as 0.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') {
        throw std::invalid_argument("not a number: " + text);
    }
    // strtoull leaves errno alone on success, so an old error has to be cleared first.
    errno = 0;
    char* end = nullptr;
    const unsigned long long number = std::strtoull(text.c_str(), &end, 0);
    // errno reports overflow beyond 64 bits, end finds trailing characters as in 12x, and max
    // refuses what is too wide for the target type.
    if (errno != 0 || *end != '\0' || number > max) {
        throw std::invalid_argument("not a number in range: " + text);
    }
    return number;
}

// 0aff becomes the two bytes 0x0a and 0xff; an empty text gives no bytes.
std::vector<std::uint8_t> ParseHex(const std::string& text) {
    if (text.size() % 2 != 0) {
        throw std::invalid_argument("binary data needs two hexadecimal digits per byte");
    }
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const std::string pair = text.substr(i, 2);
        // stoul alone would accept a pair such as +1, so both characters are checked first.
        if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            throw std::invalid_argument("not hexadecimal: " + pair);
        }
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(pair, nullptr, 16)));
    }
    return bytes;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

// The result refers into data, which must outlive it.
const std::string& Single(const std::vector<std::string>& data) {
    if (data.size() != 1) {
        throw std::invalid_argument("this type takes exactly one DATA argument");
    }
    return data[0];
}

}  // namespace

std::optional<std::uint32_t> TypeFromName(const std::string& name) {
    for (const auto& entry : kTypes) {
        if (name == entry.name) {
            return entry.type;
        }
    }
    return std::nullopt;
}

std::string TypeName(std::uint32_t type) {
    for (const auto& entry : kTypes) {
        if (type == entry.type) {
            return entry.name;
        }
    }
    // The number stands in for a name, so list can still show a value whose type is not in the
    // table; TypeFromName does not accept this form.
    return "type" + std::to_string(type);
}

Value ParseValue(std::uint32_t type, const std::vector<std::string>& data) {
    switch (type) {
        case kTypeSz:
        case kTypeExpandSz:
        case kTypeLink:
            return MakeStringValue(type, Single(data));
        case kTypeDword:
            return MakeDwordValue(static_cast<std::uint32_t>(
                ParseNumber(Single(data), std::numeric_limits<std::uint32_t>::max())));
        case kTypeDwordBigEndian:
            return MakeDwordBigEndianValue(static_cast<std::uint32_t>(
                ParseNumber(Single(data), std::numeric_limits<std::uint32_t>::max())));
        case kTypeQword:
            return MakeQwordValue(
                ParseNumber(Single(data), std::numeric_limits<std::uint64_t>::max()));
        case kTypeMultiSz:
            // Each argument is one item, so any count is valid here, including none.
            return MakeMultiStringValue(data);
        default:
            // Of the names in the table only binary gets here; the others have their own case.
            return Value{type, ParseHex(Single(data))};
    }
}

std::string FormatValue(const Value& value) {
    if (IsStringType(value.type)) {
        return DecodeUtf16Le(value.data.data(), value.data.size());
    }
    // An empty result from ReadDword or ReadQword passes the value on to the next form.
    if (const auto number = ReadDword(value)) {
        return std::to_string(*number);
    }
    if (const auto number = ReadQword(value)) {
        return std::to_string(*number);
    }
    if (value.type == kTypeMultiSz) {
        std::string text;
        for (const auto& item : ReadMultiString(value)) {
            text += text.empty() ? item : "\n" + item;
        }
        return text;
    }
    return Hex(value.data);
}

}  // namespace Vorn::Registry
