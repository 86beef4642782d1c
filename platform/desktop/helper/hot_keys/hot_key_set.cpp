/*
 * Reads a request's hot keys as groups of three numbers (id, modifiers, virtual key) and works out
 * the X modifier mask and keysym by which they are grabbed. The first bad chord ends the parse
 * with a reason, so the caller gets the whole list or nothing. No fields at all give an empty
 * list, which is valid and leaves no chord grabbed.
 */
#include "hot_key_set.h"

#include "vorn/desktop/virtual_keys.h"
#include "vorn/user_helper/helper_fields.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

std::optional<std::vector<HotKeyChord>> ParseHotKeys(const std::string& request, std::size_t offset,
                                                     std::string& why) {
    UserHelpers::FieldReader fields(request, offset);
    std::vector<HotKeyChord> chords;
    while (!fields.AtEnd()) {
        const auto id = fields.Unsigned();
        const auto modifiers = fields.Unsigned();
        const auto key = fields.Unsigned();
        // Failed is asked first, so the values are dereferenced only after good reads. The bounds
        // keep the casts from cutting 0x100000001 down to 1, another chord.
        if (fields.Failed() || *modifiers > UINT32_MAX || *key > UINT32_MAX) {
            why = "the hot keys are not three numbers each";
            return std::nullopt;
        }
        // Tested before the chord is added, so exactly kMostHotKeys chords still pass.
        if (chords.size() == kMostHotKeys) {
            why = "more than " + std::to_string(kMostHotKeys) + " hot keys";
            return std::nullopt;
        }
        HotKeyChord chord;
        chord.id = *id;
        chord.modifiers = static_cast<std::uint32_t>(*modifiers);
        chord.virtualKey = static_cast<std::uint32_t>(*key);
        const HotKeyModifiers mask = XMaskForHotKeyModifiers(chord.modifiers);
        chord.mask = static_cast<std::uint16_t>(mask.mask);
        chord.keysym = static_cast<std::uint32_t>(KeysymForVirtualKey(chord.virtualKey));
        if (!mask.valid || chord.keysym == 0) {
            why = "the hot key " + ChordName(chord) + " means nothing on an X desktop";
            return std::nullopt;
        }
        for (const HotKeyChord& other : chords) {
            // Compares mask and keysym, not the program's numbers, because DisplayGrabs pairs old
            // and new grabs by the same test.
            if (other.SameKeys(chord)) {
                why = "the hot key " + ChordName(chord) + " is named twice";
                return std::nullopt;
            }
        }
        chords.push_back(chord);
    }
    return chords;
}

std::string ChordName(const HotKeyChord& chord) {
    return HotKeyChordName(chord.modifiers, chord.virtualKey);
}

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
