#pragma once

#include <cstdint>
#include <string>

namespace Vorn {
namespace Desktop {

// The key numbers that key-chord callers use (the Windows virtual-key codes: 0x10 Shift, 0x11
// Control, 0x12 Alt, 0x30..0x39 the digits, 0x41..0x5A the letters, 0x70.. F1.., ...), turned into
// X keysyms. One table for every caller, so a chord means the same keys everywhere.

// The keysym of a virtual key; 0 for a code the table does not know.
unsigned long KeysymForVirtualKey(uint32_t virtualKey);

// The hot-key modifier bits (Alt 1, Control 2, Shift 4, Windows key 8) as X modifier masks
// (Mod1Mask, ControlMask, ShiftMask, Mod4Mask). Nothing for bits outside those four.
struct HotKeyModifiers {
    bool valid = false;
    unsigned int mask = 0;
};
HotKeyModifiers XMaskForHotKeyModifiers(uint32_t modifiers);

// How both sides' logs name a hot key: its modifier bits and its virtual key ("7+0x33").
std::string HotKeyChordName(uint32_t modifiers, uint32_t virtualKey);

}  // namespace Desktop
}  // namespace Vorn
