#pragma once

#include <string>

namespace Vorn {
namespace Desktop {

// Types text on the desktop as if it came from the keyboard, by the desktop helper (XTest), one
// whole character at a time, whatever its script: a character that no key of the keyboard
// produces is bound for the moment to a key code that carries no symbol. Only printable
// characters are typed: control characters, line feed and tab included, are left out, so that
// text never presses Return or Tab (a key that is meant is sent as a key, with SendKeys); so are
// values that are no characters (surrogates, above U+10FFFF). False when the helper cannot be
// asked, there is no desktop, XTest is missing, or the keyboard has no free key code for a
// character (the characters before it have been typed).
bool TypeText(const std::u32string& characters);

}  // namespace Desktop
}  // namespace Vorn
