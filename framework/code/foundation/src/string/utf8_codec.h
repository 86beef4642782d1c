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

}  // namespace Vorn::Utf8
