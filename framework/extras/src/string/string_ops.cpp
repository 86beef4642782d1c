/*
 * Joins, repeats, splits and replaces text, with shared templates behind the narrow and wide forms
 * of joining and splitting. Join, Repeat and the narrow ReplaceAll work out the size of the result
 * first, so one that is too long throws before any text is copied. The wide ReplaceAll edits a
 * copy in place instead.
 */
#include "vorn/extras/string/string_ops.h"

#include <stdexcept>

namespace Vorn {

namespace {

// a + b, or std::length_error when the sum passes what a string of this kind can hold.
template <typename Text>
std::size_t CheckedSum(std::size_t a, std::size_t b, const Text& kind) {
    // Compares by subtraction because a + b could wrap around; testing b first keeps the
    // subtraction from wrapping too.
    if (b > kind.max_size() || a > kind.max_size() - b) {
        throw std::length_error("text too long");
    }
    return a + b;
}

// Two passes: the first adds up the length, the second appends into the reserved space. Three
// one-letter items with ", " need 3 + 2 * 2 = 7 characters.
template <typename Text>
Text JoinText(const std::vector<Text>& items, const Text& separator) {
    Text joined;
    if (items.empty()) {
        return joined;
    }
    std::size_t total = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        total = CheckedSum(total, items[i].size(), joined);
        if (i > 0) {
            total = CheckedSum(total, separator.size(), joined);
        }
    }
    joined.reserve(total);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            joined += separator;
        }
        joined += items[i];
    }
    return joined;
}

// Splitting "a,,b" at "," finds 1, 2 and then the end at 4: "a" is kept, the empty gap at 2 is
// dropped and "b" is kept.
template <typename Text>
std::vector<Text> SplitText(const Text& text, const Text& separator) {
    std::vector<Text> pieces;
    if (separator.empty()) {
        if (!text.empty()) {
            pieces.push_back(text);
        }
        return pieces;
    }
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t found = text.find(separator, start);
        if (found == Text::npos) {
            found = text.size();
        }
        if (found > start) {
            pieces.push_back(text.substr(start, found - start));
        }
        // After the last piece this passes the text's size, as the separator is not empty here,
        // and that ends the loop.
        start = found + separator.size();
    }
    return pieces;
}

}  // namespace

std::string Join(const std::vector<std::string>& items, const std::string& separator) {
    return JoinText(items, separator);
}

std::wstring Join(const std::vector<std::wstring>& items, const std::wstring& separator) {
    return JoinText(items, separator);
}

std::string Repeat(const std::string& text, std::size_t count) {
    std::string repeated;
    // Dividing avoids an overflow in size times count, and the test for 0 guards the division.
    if (count != 0 && text.size() > repeated.max_size() / count) {
        throw std::length_error("text too long");
    }
    repeated.reserve(text.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
        repeated += text;
    }
    return repeated;
}

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
    return SplitText(text, separator);
}

std::vector<std::wstring> Split(const std::wstring& text, const std::wstring& separator) {
    return SplitText(text, separator);
}

// Narrow text: every occurrence is found first, so the result is built with one allocation.
std::string ReplaceAll(const std::string& text, const std::string& pattern,
                       const std::string& replacement) {
    // An empty pattern would be found at every position without moving the search on, so the loop
    // below would not end.
    if (pattern.empty()) {
        return text;
    }
    std::vector<std::size_t> found;
    for (std::size_t at = text.find(pattern); at != std::string::npos;
         at = text.find(pattern, at + pattern.size())) {
        found.push_back(at);
    }
    if (found.empty()) {
        return text;
    }
    // Cannot go below zero, because the matches do not overlap. With "X" replaced by "yy", "aXbX"
    // gives 4 - 2 = 2, then 4 and 6.
    std::size_t length = text.size() - found.size() * pattern.size();
    for (std::size_t i = 0; i < found.size(); ++i) {
        length = CheckedSum(length, replacement.size(), text);
    }
    std::string replaced;
    replaced.reserve(length);
    std::size_t copied = 0;
    for (const std::size_t at : found) {
        // Copies the untouched text between the previous match and this one; the append after the
        // loop adds what follows the last match.
        replaced.append(text, copied, at - copied);
        replaced += replacement;
        copied = at + pattern.size();
    }
    replaced.append(text, copied, std::string::npos);
    return replaced;
}

// Wide text: replaced in place, the search going on right after each inserted replacement.
std::wstring ReplaceAll(const std::wstring& text, const std::wstring& pattern,
                        const std::wstring& replacement) {
    std::wstring replaced = text;
    if (pattern.empty()) {
        return replaced;
    }
    for (std::size_t at = replaced.find(pattern); at != std::wstring::npos;
         at = replaced.find(pattern, at + replacement.size())) {
        // Each replacement of a different length shifts the rest of the text. The search must skip
        // what was inserted: replacing "a" by "aa" would otherwise never finish.
        replaced.replace(at, pattern.size(), replacement);
    }
    return replaced;
}

bool EndsWith(const std::wstring& text, const std::wstring& suffix) {
    // The size test comes first, since the subtraction would wrap around for a suffix longer than
    // the text.
    return suffix.size() <= text.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace Vorn
