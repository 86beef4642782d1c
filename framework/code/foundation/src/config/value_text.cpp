/*
 * Converts configuration text to numbers and booleans, and doubles back to text. The numeric
 * parsers are thin wrappers over one stream-based template, while ParseBool tries digits first and
 * then two word lists. Text that cannot be converted ends in a SyntaxException that is given the
 * text.
 */
#include "config/value_text.h"

#include <cctype>
#include <charconv>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>

#include "vorn/foundation/exception.h"
#include "vorn/string/string_util.h"

namespace Vorn {
namespace ConfigText {

namespace {

bool StartsWithHexPrefix(const std::string& text) {
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

template <typename Number>
Number ParseNumber(const std::string& text) {
    std::istringstream stream(text);
    // The classic locale keeps the result independent of the global one, which could expect a
    // decimal comma or digit grouping.
    stream.imbue(std::locale::classic());
    // Streams read decimal unless told otherwise; with the switch "0x1F" gives 31. The flag has no
    // effect on doubles.
    if (StartsWithHexPrefix(text)) {
        stream >> std::hex;
    }
    Number value{};
    stream >> value;
    // Extraction also fails on overflow, so "3000000000" read as a 32-bit int throws here.
    if (stream.fail()) {
        VORN_THROW(SyntaxException, "Not a number", text);
    }
    return value;
}

}  // namespace

int ParseInt(const std::string& text) {
    return ParseNumber<int>(text);
}
unsigned int ParseUInt(const std::string& text) {
    return ParseNumber<unsigned int>(text);
}
std::int64_t ParseInt64(const std::string& text) {
    return ParseNumber<std::int64_t>(text);
}
std::uint64_t ParseUInt64(const std::string& text) {
    return ParseNumber<std::uint64_t>(text);
}
double ParseDouble(const std::string& text) {
    return ParseNumber<double>(text);
}

bool ParseBool(const std::string& text) {
    if (IsDigits(text)) {
        // std::stoi would report the empty text and over-long digit runs with standard
        // exceptions; callers of the typed getters expect framework exceptions only.
        try {
            // Leading zeros are fine: "00" is false, "007" is true.
            return std::stoi(text) != 0;
        } catch (const std::logic_error&) {
            VORN_THROW(SyntaxException, "Cannot convert to boolean", text);
        }
    }
    for (const char* word : {"true", "yes", "on"}) {
        if (EqualsIgnoreCase(text, word)) {
            return true;
        }
    }
    for (const char* word : {"false", "no", "off"}) {
        if (EqualsIgnoreCase(text, word)) {
            return false;
        }
    }
    VORN_THROW(SyntaxException, "Cannot convert to boolean", text);
}

std::string FormatDouble(double value) {
    // Big enough for the longest fixed-notation double (309 integer digits) plus six decimals.
    char buffer[std::numeric_limits<double>::max_exponent10 + 32];
    // to_chars writes no terminator, hence the end pointer. The longest result has 317 characters
    // (sign, 309 digits, point, six decimals) and the buffer holds 340.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

}  // namespace ConfigText
}  // namespace Vorn
