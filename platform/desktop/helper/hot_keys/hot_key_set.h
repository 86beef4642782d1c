#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vorn/desktop/desktop_protocol.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

// A chord the program asked the helper to grab: the program's id for it, and what it is on an X
// desktop.
struct HotKeyChord {
    std::uint64_t id = 0;
    std::uint32_t modifiers = 0;   // as the program named it: Alt 1, Control 2, Shift 4, Windows 8
    std::uint32_t virtualKey = 0;  // as the program named it
    std::uint16_t mask = 0;        // the X modifier mask of `modifiers`
    std::uint32_t keysym = 0;

    bool SameKeys(const HotKeyChord& other) const {
        return mask == other.mask && keysym == other.keysym;
    }
};

// The chords of a SetHotKeys request's fields (after its letter): nothing, with why in `why`,
// when a field is not a number, a chord's modifiers or key mean nothing on an X desktop, two
// chords have the same keys, or there are more than kMostHotKeys.
std::optional<std::vector<HotKeyChord>> ParseHotKeys(const std::string& request, std::size_t offset,
                                                     std::string& why);

// "7+0x31", as the program's log names a chord.
std::string ChordName(const HotKeyChord& chord);

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
