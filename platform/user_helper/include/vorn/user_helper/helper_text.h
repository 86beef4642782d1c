#pragma once

#include <cstddef>
#include <string>

namespace Vorn {
namespace UserHelpers {

// What a helper running as the user says (its failure texts, its log lines) is the user's to
// write: the user's own code may run in it. Before it goes into the program's log it is made one
// line of printable text: control characters, backslashes and bytes that are not UTF-8 written
// as escapes (\n, \x1b), and what goes beyond `longest` bytes cut, which the text then says.
constexpr std::size_t kLongestLoggedHelperText = 400;
std::string HelperTextForLog(const std::string& text,
                             std::size_t longest = kLongestLoggedHelperText);

}  // namespace UserHelpers
}  // namespace Vorn
