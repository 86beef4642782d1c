#include "vorn/registry/value.h"

#include "vorn/registry/registry_error.h"

namespace Vorn::Registry {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Reads one code point from UTF-8 text; false for a malformed or overlong sequence.
bool NextCodePoint(const std::string& text, std::size_t& pos, char32_t& out) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    int extra = 0;
    char32_t point = 0;
    if (lead < 0x80) {
        point = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        point = lead & 0x07;
    } else {
        return false;
    }
    if (pos + extra >= text.size()) {
        return false;  // cut off at the end of the text
    }
    for (int i = 1; i <= extra; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            return false;
        }
        point = (point << 6) | (next & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (point < kSmallest[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
        return false;
    }
    pos += extra + 1;
    out = point;
    return true;
}

void AppendUtf8(std::string& out, char32_t point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

// UTF-16 units of the text; nothing when the text is not valid UTF-8.
std::optional<std::u16string> ToUtf16(const std::string& utf8) {
    std::u16string units;
    units.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t point = 0;
        if (!NextCodePoint(utf8, pos, point)) {
            return std::nullopt;
        }
        if (point >= 0x10000) {
            point -= 0x10000;
            units += static_cast<char16_t>(0xD800 + (point >> 10));
            units += static_cast<char16_t>(0xDC00 + (point & 0x3FF));
        } else {
            units += static_cast<char16_t>(point);
        }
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
    std::string out;
    const std::size_t count = size / 2;
    for (std::size_t i = 0; i < count; ++i) {
        char32_t unit = static_cast<char32_t>(data[2 * i] | data[2 * i + 1] << 8);
        if (unit == 0) {
            break;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count) {
            const char32_t low = static_cast<char32_t>(data[2 * i + 2] | data[2 * i + 3] << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        AppendUtf8(out, (unit >= 0xD800 && unit <= 0xDFFF) ? kReplacement : unit);
    }
    return out;
}

std::optional<std::size_t> Utf16Length(const std::string& utf8) {
    if (utf8.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    const auto units = ToUtf16(utf8);
    if (!units) {
        return std::nullopt;
    }
    return units->size();
}

Value MakeStringValue(std::uint32_t type, const std::string& utf8) {
    return Value{type, EncodeUtf16Le(utf8, true)};
}

Value MakeMultiStringValue(const std::vector<std::string>& items) {
    Value value{kTypeMultiSz, {}};
    for (const auto& item : items) {
        if (item.empty()) {
            throw RegistryError(ErrorKind::InvalidName, "a multi-string item may not be empty");
        }
        const auto bytes = EncodeUtf16Le(item, true);
        value.data.insert(value.data.end(), bytes.begin(), bytes.end());
    }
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
        return (little >> 24) | ((little >> 8) & 0xFF00) | ((little << 8) & 0xFF0000) |
               (little << 24);
    }
    return std::nullopt;
}

std::optional<std::uint64_t> ReadQword(const Value& value) {
    if (value.type != kTypeQword || value.data.size() != 8) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(LoadLe32(value.data.data() + 4)) << 32 |
           LoadLe32(value.data.data());
}

std::vector<std::string> ReadMultiString(const Value& value) {
    std::vector<std::string> items;
    const std::size_t units = value.data.size() / 2;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= units; ++i) {
        const bool end = i == units || (value.data[2 * i] == 0 && value.data[2 * i + 1] == 0);
        if (!end) {
            continue;
        }
        if (i == start) {
            break;  // the empty item closes the list
        }
        items.push_back(DecodeUtf16Le(value.data.data() + 2 * start, 2 * (i - start)));
        if (value.type != kTypeMultiSz) {
            break;
        }
        start = i + 1;
    }
    return items;
}

bool IsStringType(std::uint32_t type) {
    return type == kTypeSz || type == kTypeExpandSz || type == kTypeLink;
}

}  // namespace Vorn::Registry
