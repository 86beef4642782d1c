#include "vorn/string/format.h"

#include <cctype>
#include <limits>

#include "string/format_conversion.h"

namespace Vorn {

namespace {

// Reads the decimal index of "%[n]"; no digits mean 0, and a number too large for size_t stays at
// the largest value, which no value list reaches.
std::size_t ReadIndex(const std::string& pattern, std::size_t& position) {
    constexpr std::size_t kLargest = std::numeric_limits<std::size_t>::max();
    std::size_t index = 0;
    while (position < pattern.size() &&
           std::isdigit(static_cast<unsigned char>(pattern[position]))) {
        const std::size_t digit = static_cast<std::size_t>(pattern[position] - '0');
        index = index > (kLargest - digit) / 10 ? kLargest : index * 10 + digit;
        ++position;
    }
    return index;
}

}  // namespace

void Format(std::string& result, const std::string& pattern, const std::vector<Any>& values) {
    std::size_t sequential = 0;
    std::size_t position = 0;
    while (position < pattern.size()) {
        const std::size_t percent = pattern.find('%', position);
        if (percent == std::string::npos) {
            result.append(pattern, position, std::string::npos);
            return;
        }
        result.append(pattern, position, percent - position);
        position = percent + 1;
        if (position == pattern.size()) {
            return;  // a closing "%" is dropped
        }
        if (pattern[position] == '[') {
            ++position;
            const std::size_t index = ReadIndex(pattern, position);
            if (position < pattern.size() && pattern[position] == ']') {
                ++position;
            }
            if (index >= values.size()) {
                VORN_THROW(InvalidArgumentException, "Format argument index out of range", pattern);
            }
            std::size_t indexed = index;  // the sequential position stays where it is
            FormatDetail::FormatOne(result, pattern, position, values, indexed);
        } else if (sequential < values.size()) {
            FormatDetail::FormatOne(result, pattern, position, values, sequential);
        } else {
            result += pattern[position++];  // no values left: "%%" gives "%", "%5d" gives "5d"
        }
    }
}

void Format(std::string& result, const char* pattern, const std::vector<Any>& values) {
    Format(result, std::string(pattern != nullptr ? pattern : ""), values);
}

}  // namespace Vorn
