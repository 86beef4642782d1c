/*
 * Copies the X server's keyboard and modifier mappings, to find the keycode that gives a keysym
 * and the modifier bit Num Lock sits on. Load stores the symbols first, because it then finds the
 * Num Lock key through CodeFor. A Load that fails leaves the earlier copy as it was.
 */
#include "server_keymap.h"

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace Vorn {
namespace Desktop {
namespace Helper {

namespace {

// An xcb reply, freed with the object.
template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
Owned<Reply> Own(Reply* reply) {
    return Owned<Reply>(reply, &std::free);
}

}  // namespace

bool ServerKeymap::Load(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const uint8_t first = setup->min_keycode;
    // Both ends count: keycodes 8 to 255 make 248.
    const auto count = static_cast<uint8_t>(setup->max_keycode - first + 1);
    const auto keysCookie = xcb_get_keyboard_mapping(connection, first, count);
    const auto modifiersCookie = xcb_get_modifier_mapping(connection);
    // Both requests are sent before either reply is awaited, which saves a round trip.
    const auto keys = Own(xcb_get_keyboard_mapping_reply(connection, keysCookie, nullptr));
    const auto modifiers =
        Own(xcb_get_modifier_mapping_reply(connection, modifiersCookie, nullptr));
    if (!keys || !modifiers) {
        return false;
    }
    firstCode_ = first;
    perCode_ = keys->keysyms_per_keycode;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(keys.get());
    symbols_.assign(symbols, symbols + xcb_get_keyboard_mapping_keysyms_length(keys.get()));

    numLock_ = 0;
    const uint8_t numLock = CodeFor(XK_Num_Lock);
    const xcb_keycode_t* held = xcb_get_modifier_mapping_keycodes(modifiers.get());
    const int perModifier = modifiers->keycodes_per_modifier;
    // The reply holds eight rows of perModifier keycodes, one row per modifier bit: a match in row
    // 4 gives 0x10. Unused slots hold 0, so without the test for 0 a keyboard with no Num Lock key
    // would match them.
    for (int modifier = 0; numLock != 0 && modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            if (held[modifier * perModifier + i] == numLock) {
                numLock_ = static_cast<uint16_t>(1u << modifier);
            }
        }
    }
    return true;
}

uint8_t ServerKeymap::CodeFor(uint32_t keysym) const {
    if (perCode_ == 0 || keysym == 0) {
        return 0;
    }
    const std::size_t codes = symbols_.size() / perCode_;
    // Columns go outermost, so a key that gives the keysym unshifted wins over one that gives it
    // at a higher level. With 4 symbols per code and first code 8, a match at symbols_[8] is
    // column 0 of the third code, keycode 10.
    for (std::size_t column = 0; column < perCode_; ++column) {
        for (std::size_t code = 0; code < codes; ++code) {
            if (symbols_[code * perCode_ + column] == keysym) {
                return static_cast<uint8_t>(firstCode_ + code);
            }
        }
    }
    return 0;
}

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
