#pragma once

#include <optional>
#include <string>

#include "reply.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

// Types the text (one field, UTF-8) as if it came from the keyboard (XTest), one whole character
// at a time, whatever its script: a character that no key produces is bound for the moment to a
// key code that carries no symbol. Only printable characters are typed: control characters, line
// feed and tab included, are left out, so that text never presses Return or Tab. Fails when the
// text is not UTF-8 (nothing typed) or the keyboard has no free key code for a character (the
// characters before it have been typed).
Reply TypeText(UserHelpers::FieldReader& fields);

// The code points of UTF-8 text; nothing for text that is not UTF-8 (overlong forms, surrogates
// and code points above U+10FFFF included).
std::optional<std::u32string> DecodeUtf8(const std::string& text);

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
