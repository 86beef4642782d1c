/*
 * Converts between registry values, each a type number with raw bytes, and C++ strings and
 * numbers. Strings go from UTF-8 through UTF-16 units to little-endian bytes. Making a string
 * value is strict and throws on invalid UTF-8, while decoding is lenient: it stops at a zero unit
 * and replaces lone surrogates. The number readers return nothing when the type or the size does
 * not fit.
 */
#include "vorn/registry/value.h"

#include "string/utf8_codec.h"
#include "vorn/registry/registry_error.h"

namespace Vorn::Registry {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// UTF-16 units of the text; nothing when the text is not valid UTF-8.
std::optional<std::u16string> ToUtf16(const std::string& utf8) {
    std::u16string units;
    // Enough for any text, as no character takes more UTF-16 units than UTF-8 bytes: one byte
    // gives one unit, four bytes give two.
    units.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t point = 0;
        if (!Utf8::DecodeNext(utf8, pos, point)) {
            return std::nullopt;
        }
        Utf8::AppendUtf16(units, point);
    }
    return units;
}

void AppendUnitLe(std::vector<std::uint8_t>& out, char16_t unit) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

std::uint32_t LoadLe32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

std::vector<std::uint8_t> EncodeUtf16Le(const std::string& utf8, bool withTerminator) {
    const auto units = ToUtf16(utf8);
    if (!units) {
        throw RegistryError(ErrorKind::InvalidName, "text is not valid UTF-8");
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve((units->size() + 1) * 2);
    for (char16_t unit : *units) {
        AppendUnitLe(bytes, unit);
    }
    if (withTerminator) {
        AppendUnitLe(bytes, 0);
    }
    return bytes;
}

std::string DecodeUtf16Le(const std::uint8_t* data, std::size_t size) {
    std::u16string units;
    // An odd byte at the end is ignored: five bytes give two units, and a single byte gives none.
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const auto unit = static_cast<char16_t>(data[i] | data[i + 1] << 8);
        if (unit == 0) {
            break;
        }
        units += unit;
    }
    std::string out;
    std::size_t position = 0;
    while (position < units.size()) {
        const char32_t point = Utf8::NextUtf16(units.data(), units.size(), position);
        // A lone surrogate has no UTF-8 form under the framework's strict codec. Text this store
        // writes never holds one, but a hive written by other means may: such a value still
        // reads, with U+FFFD in its place.
        Utf8::Append(out, Utf8::IsScalarValue(point) ? point : kReplacement);
    }
    return out;
}

std::optional<std::size_t> Utf16Length(const std::string& utf8) {
    // A zero character is valid UTF-8, but DecodeUtf16Le would end the string there, so such a
    // text has no length.
    if (utf8.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    const auto units = ToUtf16(utf8);
    if (!units) {
        return std::nullopt;
    }
    // Counts units without a terminator, not characters: U+1F600 counts as two.
    return units->size();
}

Value MakeStringValue(std::uint32_t type, const std::string& utf8) {
    return Value{type, EncodeUtf16Le(utf8, true)};
}

Value MakeMultiStringValue(const std::vector<std::string>& items) {
    Value value{kTypeMultiSz, {}};
    for (const auto& item : items) {
        // An empty item would be written as a lone zero unit, which ReadMultiString takes for the
        // end of the list, losing the items after it.
        if (item.empty()) {
            throw RegistryError(ErrorKind::InvalidName, "a multi-string item may not be empty");
        }
        const auto bytes = EncodeUtf16Le(item, true);
        value.data.insert(value.data.end(), bytes.begin(), bytes.end());
    }
    // Closes the list. The items "a" and "b" become the units a, 0, b, 0, 0, ten bytes in all; an
    // empty list is just this one unit.
    AppendUnitLe(value.data, 0);
    return value;
}

Value MakeDwordValue(std::uint32_t number) {
    return Value{
        kTypeDword,
        {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
         static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)}};
}

Value MakeDwordBigEndianValue(std::uint32_t number) {
    return Value{kTypeDwordBigEndian,
                 {static_cast<std::uint8_t>(number >> 24), static_cast<std::uint8_t>(number >> 16),
                  static_cast<std::uint8_t>(number >> 8), static_cast<std::uint8_t>(number)}};
}

Value MakeQwordValue(std::uint64_t number) {
    Value value{kTypeQword, {}};
    for (int shift = 0; shift < 64; shift += 8) {
        value.data.push_back(static_cast<std::uint8_t>(number >> shift));
    }
    return value;
}

std::optional<std::uint32_t> ReadDword(const Value& value) {
    if (value.data.size() != 4) {
        return std::nullopt;
    }
    const std::uint32_t little = LoadLe32(value.data.data());
    if (value.type == kTypeDword) {
        return little;
    }
    if (value.type == kTypeDwordBigEndian) {
        // Swaps the byte order: 0x01020304 is stored as 01 02 03 04, was loaded above as
        // 0x04030201, and comes out as 0x01020304 again.
        return (little >> 24) | ((little >> 8) & 0xFF00) | ((little << 8) & 0xFF0000) |
               (little << 24);
    }
    return std::nullopt;
}

std::optional<std::uint64_t> ReadQword(const Value& value) {
    if (value.type != kTypeQword || value.data.size() != 8) {
        return std::nullopt;
    }
    // The high half is widened before the shift, since shifting a 32-bit number by 32 is
    // undefined.
    return static_cast<std::uint64_t>(LoadLe32(value.data.data() + 4)) << 32 |
           LoadLe32(value.data.data());
}

std::vector<std::string> ReadMultiString(const Value& value) {
    std::vector<std::string> items;
    const std::size_t units = value.data.size() / 2;
    std::size_t start = 0;
    // Runs one past the last unit, so that a final item without a terminator is still returned:
    // for a, 0, b the units number 3, "a" ends at i = 1 and "b" at i = 3. The test for i == units
    // comes first and keeps the bytes past the end from being read.
    for (std::size_t i = 0; i <= units; ++i) {
        const bool end = i == units || (value.data[2 * i] == 0 && value.data[2 * i + 1] == 0);
        if (!end) {
            continue;
        }
        if (i == start) {
            break;  // the empty item closes the list
        }
        items.push_back(DecodeUtf16Le(value.data.data() + 2 * start, 2 * (i - start)));
        // Data of another type holds a single string, so what follows its first zero unit is not
        // read as more items.
        if (value.type != kTypeMultiSz) {
            break;
        }
        start = i + 1;
    }
    return items;
}

bool IsStringType(std::uint32_t type) {
    // Multi-strings are not counted here, as they hold a list and not one text.
    return type == kTypeSz || type == kTypeExpandSz || type == kTypeLink;
}

}  // namespace Vorn::Registry
