/*
 * Turns key codes and modifier bits into their X counterparts, by arithmetic where both numberings
 * run in step and through a table elsewhere. Nothing here talks to a display: the functions work
 * on X's header constants, so they need no connection. The two translations report input they
 * don't know in their result, as 0 or as valid left false, and the caller has to check for it.
 */
#include "vorn/desktop/virtual_keys.h"

#include <X11/X.h>
#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <map>
#include <sstream>

namespace Vorn {
namespace Desktop {

namespace {

const std::map<uint32_t, unsigned long>& NamedKeys() {
    // Built on the first call and constant afterwards, so threads can search it without a lock.
    // Several codes may share a keysym: 0x10 and 0xA0 both give XK_Shift_L.
    static const std::map<uint32_t, unsigned long> keys = {
        {0x08, XK_BackSpace},
        {0x09, XK_Tab},
        {0x0C, XK_Clear},
        {0x0D, XK_Return},
        {0x10, XK_Shift_L},
        {0x11, XK_Control_L},
        {0x12, XK_Alt_L},
        {0x13, XK_Pause},
        {0x14, XK_Caps_Lock},
        {0x1B, XK_Escape},
        {0x20, XK_space},
        {0x21, XK_Prior},
        {0x22, XK_Next},
        {0x23, XK_End},
        {0x24, XK_Home},
        {0x25, XK_Left},
        {0x26, XK_Up},
        {0x27, XK_Right},
        {0x28, XK_Down},
        {0x2C, XK_Print},
        {0x2D, XK_Insert},
        {0x2E, XK_Delete},
        {0x5B, XK_Super_L},
        {0x5C, XK_Super_R},
        {0x5D, XK_Menu},
        {0x6A, XK_KP_Multiply},
        {0x6B, XK_KP_Add},
        {0x6D, XK_KP_Subtract},
        {0x6E, XK_KP_Decimal},
        {0x6F, XK_KP_Divide},
        {0x90, XK_Num_Lock},
        {0x91, XK_Scroll_Lock},
        {0xA0, XK_Shift_L},
        {0xA1, XK_Shift_R},
        {0xA2, XK_Control_L},
        {0xA3, XK_Control_R},
        {0xA4, XK_Alt_L},
        {0xA5, XK_Alt_R},
        {0xAD, XF86XK_AudioMute},
        {0xAE, XF86XK_AudioLowerVolume},
        {0xAF, XF86XK_AudioRaiseVolume},
        {0xB0, XF86XK_AudioNext},
        {0xB1, XF86XK_AudioPrev},
        {0xB2, XF86XK_AudioStop},
        {0xB3, XF86XK_AudioPlay},
        {0xBA, XK_semicolon},
        {0xBB, XK_equal},
        {0xBC, XK_comma},
        {0xBD, XK_minus},
        {0xBE, XK_period},
        {0xBF, XK_slash},
        {0xC0, XK_grave},
        {0xDB, XK_bracketleft},
        {0xDC, XK_backslash},
        {0xDD, XK_bracketright},
        {0xDE, XK_apostrophe},
    };
    return keys;
}

}  // namespace

unsigned long KeysymForVirtualKey(uint32_t virtualKey) {
    if (virtualKey >= 0x30 && virtualKey <= 0x39) {
        return XK_0 + (virtualKey - 0x30);
    }
    // Gives the lowercase keysym, the one a letter key has without Shift: 0x43 is XK_a + 2, which
    // is XK_c.
    if (virtualKey >= 0x41 && virtualKey <= 0x5A) {
        return XK_a + (virtualKey - 0x41);
    }
    if (virtualKey >= 0x60 && virtualKey <= 0x69) {
        return XK_KP_0 + (virtualKey - 0x60);
    }
    // The run ends at 0x87: XK_F1 + 23, which is XK_F24.
    if (virtualKey >= 0x70 && virtualKey <= 0x87) {
        return XK_F1 + (virtualKey - 0x70);
    }
    const auto& keys = NamedKeys();
    const auto found = keys.find(virtualKey);
    return found == keys.end() ? 0 : found->second;
}

HotKeyModifiers XMaskForHotKeyModifiers(uint32_t modifiers) {
    constexpr uint32_t kAlt = 1, kControl = 2, kShift = 4, kWindows = 8;
    HotKeyModifiers result;
    // One foreign bit refuses the whole set: 17 (16 and Alt) yields valid false and mask 0, not
    // plain Alt. No bits at all is accepted, with an empty mask.
    if ((modifiers & ~(kAlt | kControl | kShift | kWindows)) != 0) {
        return result;
    }
    result.valid = true;
    if (modifiers & kAlt)
        result.mask |= Mod1Mask;
    if (modifiers & kControl)
        result.mask |= ControlMask;
    if (modifiers & kShift)
        result.mask |= ShiftMask;
    if (modifiers & kWindows)
        result.mask |= Mod4Mask;
    return result;
}

std::string HotKeyChordName(uint32_t modifiers, uint32_t virtualKey) {
    std::ostringstream name;
    // The modifiers go out before std::hex takes effect and so stay decimal: 10 and 0x41 give
    // "10+0x41".
    name << modifiers << "+0x" << std::hex << virtualKey;
    return name.str();
}

}  // namespace Desktop
}  // namespace Vorn
