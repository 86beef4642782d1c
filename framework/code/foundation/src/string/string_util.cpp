/*
 * Compares, tests and lowercases strings one byte at a time, with no knowledge of multibyte
 * characters. Case folding goes through tolower and so follows the current C locale. Equality
 * rests on the ordering function, the copying lowercase on the in-place one, and both prefix tests
 * on one template.
 */
#include "vorn/string/string_util.h"

#include <algorithm>
#include <cctype>

namespace Vorn {

namespace {

// tolower takes the byte as unsigned char (a negative value other than EOF is undefined); the
// result is compared as a signed char, so bytes from 0x80 up sort below ASCII.
signed char LoweredByte(char byte) {
    return static_cast<signed char>(std::tolower(static_cast<unsigned char>(byte)));
}

template <typename Text>
bool HasPrefix(const Text& text, const Text& prefix) {
    // The size test must come first, because equal reads as many elements of text as prefix holds.
    // An empty prefix matches.
    return prefix.size() <= text.size() && std::equal(prefix.begin(), prefix.end(), text.begin());
}

}  // namespace

int CompareIgnoreCase(const std::string& a, const std::string& b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const signed char left = LoweredByte(a[i]);
        const signed char right = LoweredByte(b[i]);
        if (left != right) {
            return left < right ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    // With the common part equal, the shorter string sorts first: "ab" against "ABC" gives -1.
    return a.size() < b.size() ? -1 : 1;
}

bool EqualsIgnoreCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CompareIgnoreCase(a, b) == 0;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return HasPrefix(text, prefix);
}

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
    return HasPrefix(text, prefix);
}

bool EndsWith(const std::string& text, const std::string& suffix) {
    // Walking both strings backwards lines up their last bytes without computing an offset.
    return suffix.size() <= text.size() &&
           std::equal(suffix.rbegin(), suffix.rend(), text.rbegin());
}

bool IsDigits(const std::string& text) {
    // Empty text gives true, as all_of finds no byte that fails.
    return std::all_of(text.begin(), text.end(),
                       [](char byte) { return std::isdigit(static_cast<unsigned char>(byte)); });
}

void ToLowerInPlace(std::string& text) {
    for (char& byte : text) {
        byte = static_cast<char>(std::tolower(static_cast<unsigned char>(byte)));
    }
}

std::string ToLower(const std::string& text) {
    std::string lowered(text);
    ToLowerInPlace(lowered);
    return lowered;
}

}  // namespace Vorn
