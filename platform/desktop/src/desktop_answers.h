#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vorn/desktop/windows.h"

namespace Vorn {
namespace Desktop {

// The desktop helper's answers read back. The helper runs as the user, whose code may run in it:
// what it says is outside input, read within the bounds of desktop_protocol.h, and an answer that
// is not of the form asked for is none (nothing).

// One number (digits alone), at most `largest`.
std::optional<std::uint64_t> AnswerNumber(const std::string& value,
                                          std::uint64_t largest = UINT64_MAX);

// "1" or "0".
std::optional<bool> AnswerYesOrNo(const std::string& value);

// Fields of text, each at most `longest` bytes, at most `most` of them.
std::optional<std::vector<std::string>> AnswerTexts(const std::string& value, std::size_t most,
                                                    std::size_t longest);

// The windows of ListWindows: nine fields each, at most kMostWindows of them, names at most
// kLongestName bytes, coordinates within int.
std::optional<std::vector<WindowInfo>> AnswerWindows(const std::string& value);

// Window ids, each a field, at most kMostWindows.
std::optional<std::vector<unsigned long>> AnswerWindowIds(const std::string& value);

}  // namespace Desktop
}  // namespace Vorn
