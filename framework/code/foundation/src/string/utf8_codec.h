#pragma once

#include <cstddef>
#include <string>

// The strict UTF-8 codec behind the text conversions (well-formed UTF-8 as RFC 3629 defines it).
namespace Vorn::Utf8 {

// True for a Unicode scalar value: at most U+10FFFF and not a surrogate.
constexpr bool IsScalarValue(char32_t codePoint) {
    return codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
}

// Decodes the code point that starts at text[position] and moves position past it. Returns false,
// leaving position alone, for a malformed sequence. Never reads outside text.
bool DecodeNext(const std::string& text, std::size_t& position, char32_t& codePoint);

// Appends the encoding of a scalar value (the caller checks IsScalarValue first).
void Append(std::string& text, char32_t codePoint);

// Appends a scalar value as UTF-16 code units: one unit, or a surrogate pair above U+FFFF.
void AppendUtf16(std::u16string& units, char32_t codePoint);

// Reads the code point that starts at units[position] and moves position past it: a surrogate
// pair gives the code point it encodes, any other unit itself. A surrogate without its partner is
// returned as it is, which IsScalarValue tells apart; the strict conversions reject it. position
// must be below count.
char32_t NextUtf16(const char16_t* units, std::size_t count, std::size_t& position);

}  // namespace Vorn::Utf8
