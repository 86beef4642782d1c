#pragma once

#include <string>

// Byte-wise text tests shared by configuration parsing, set-up, the loaders and the system helpers.
// Letter case follows the C library's tolower in the current C locale, byte by byte.
namespace Vorn {

// -1, 0 or 1: the first byte that differs after lowering decides (compared as signed chars); when
// one text is a prefix of the other, the shorter one is smaller.
int CompareIgnoreCase(const std::string& a, const std::string& b);

// Same length and CompareIgnoreCase gives 0.
bool EqualsIgnoreCase(const std::string& a, const std::string& b);

// Exact, case-sensitive tests; an empty prefix or suffix always matches.
bool StartsWith(const std::string& text, const std::string& prefix);
bool StartsWith(const std::wstring& text, const std::wstring& prefix);
bool EndsWith(const std::string& text, const std::string& suffix);

// True when every byte is a decimal digit; true for the empty text.
bool IsDigits(const std::string& text);

void ToLowerInPlace(std::string& text);
std::string ToLower(const std::string& text);

}  // namespace Vorn
