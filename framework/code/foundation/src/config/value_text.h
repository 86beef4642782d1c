#pragma once

// Conversions between configuration values and their stored text.

#include <cstdint>
#include <string>

namespace Vorn {
namespace ConfigText {

// Stream-extracts a number the C-locale way: leading blanks skipped, anything after the number
// ignored, "0x"/"0X" at the very start switches integers to hexadecimal. Throws SyntaxException
// "Not a number" when no number can be read or it does not fit the type.
int ParseInt(const std::string& text);
unsigned int ParseUInt(const std::string& text);
std::int64_t ParseInt64(const std::string& text);
std::uint64_t ParseUInt64(const std::string& text);
double ParseDouble(const std::string& text);

// Digits (non-zero means true) or, in any letter case, true/yes/on and false/no/off. Throws
// SyntaxException "Cannot convert to boolean" otherwise, also for the empty text and for digit
// runs too long for an int.
bool ParseBool(const std::string& text);

// "%f" with six decimals, independent of the process's locale.
std::string FormatDouble(double value);

}  // namespace ConfigText
}  // namespace Vorn
