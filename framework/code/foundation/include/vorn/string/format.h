#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "vorn/foundation/any.h"

// printf-like formatting that checks each value's type at run time.
//
// A conversion reads "%", flags ("#", "+", "-", "0"), a width (digits or "*"), a precision ("."
// then digits or "*"), an optional length modifier ("l", "L", "h" or "?") and a conversion
// character (d i x X o u e E f c s b z; any other character is written as it is). "%[n]" names
// value n directly without moving the sequential position. A value of the wrong type writes
// "[ERRFMT]" or, for the integer conversions without a modifier, nothing (the value stays for
// the next conversion). "?" writes any integer kind by its own type. Width and precision "*"
// read an int value. A conversion never reads past the end of the value list: one that has no
// value left writes "[ERRFMT]".
namespace Vorn {

// Appends the formatted text to result (which is not cleared). Throws
// Vorn::InvalidArgumentException when "%[n]" names a value that is not there.
void Format(std::string& result, const std::string& pattern, const std::vector<Any>& values);
void Format(std::string& result, const char* pattern, const std::vector<Any>& values);

// The same with the values as separate arguments, appending to result:
//   Vorn::Format(text, "%04?x%04?x", language, codePage);
template <typename... Values>
void Format(std::string& result, const std::string& pattern, const Values&... values) {
    Format(result, pattern, std::vector<Any>{Any(values)...});
}

namespace FormatDetail {
// True when a call's arguments start with a modifiable string followed by a pattern: such a call
// means "append to this string", never "use this string as the pattern".
template <typename... Arguments>
struct IsAppendingCall : std::false_type {};
template <typename Pattern, typename... Rest>
struct IsAppendingCall<std::string&, Pattern, Rest...> : std::is_convertible<Pattern, std::string> {
};
}  // namespace FormatDetail

// The same, returning a new string:
//   std::string mac = Vorn::Format("%02?X-%02?X", byte0, byte1);
template <typename Pattern, typename... Values,
          typename = std::enable_if_t<!FormatDetail::IsAppendingCall<Pattern, Values...>::value>>
std::string Format(Pattern&& pattern, const Values&... values) {
    std::string result;
    Format(result, std::string(std::forward<Pattern>(pattern)), std::vector<Any>{Any(values)...});
    return result;
}

}  // namespace Vorn
