#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace libs::common::utils {

// Key events given the way the speech skills describe them: a virtual-key code (see
// vorn/desktop/virtual_keys.h), a scan code and flags.
constexpr uint32_t kKeyEventKeyUp = 2;    // the key is released, else pressed
constexpr uint32_t kKeyEventUnicode = 4;  // the scan code holds a UTF-16 code unit to type

struct KeyInput {
    uint16_t virtualKey = 0;
    uint16_t scanCode = 0;
    uint32_t flags = 0;
};

// Sends the events in order. A Unicode event types its character when pressed (its release
// does nothing more); a high surrogate followed by a low one in the list types one character.
// False, with nothing sent, for an empty list, an unknown key or a lone surrogate; false too when
// the desktop did not take every event.
bool SendKeyInputs(const std::vector<KeyInput>& keys);

// Presses the keys in order in one call and releases them in the same order in a second. False
// when the press fails (then nothing is released), else whether the release succeeded.
bool PressKeyChord(const std::vector<uint16_t>& virtualKeys);

// Types UTF-8 text, whole characters, whatever their script. False for text that is not valid
// UTF-8 (nothing typed) or when the desktop does not take it.
bool TypeText(const std::string& utf8);

}  // namespace libs::common::utils
