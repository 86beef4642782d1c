/*
 * Checks the two translations in the Vorn::Desktop namespace: numeric virtual key codes to X11
 * keysyms, and hot key modifier bits to X modifier masks. The key tests pair table entries with
 * codes that must give 0, and the modifier test also reads the valid flag, since a mask alone
 * cannot tell no modifiers from a refused value.
 */
#include "vorn/desktop/virtual_keys.h"

#include <gtest/gtest.h>
// After GoogleTest, whose names X11's macros would clash with.
#include <X11/X.h>
#include <X11/keysym.h>

namespace {

TEST(VirtualKeys, MapsTheKeysCallersUse) {
    const struct {
        uint32_t virtualKey;
        unsigned long keysym;
    } cases[] = {
        {0x10, XK_Shift_L}, {0x11, XK_Control_L}, {0x12, XK_Alt_L},   {0x1B, XK_Escape},
        {0x30, XK_0},       {0x39, XK_9},         {0x31, XK_1},       {0x41, XK_a},
        {0x5A, XK_z},       {0x70, XK_F1},        {0x74, XK_F5},      {0x87, XK_F24},
        {0x60, XK_KP_0},    {0x0D, XK_Return},    {0x5B, XK_Super_L}, {0xDE, XK_apostrophe},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Vorn::Desktop::KeysymForVirtualKey(c.virtualKey), c.keysym)
            << "virtual key 0x" << std::hex << c.virtualKey;
    }
}

TEST(VirtualKeys, UnknownCodesHaveNoKey) {
    // 0x3A follows the code for 9 and 0x88 follows the one for F24, so a range running one too far
    // fails here.
    for (uint32_t code : {0u, 0x07u, 0x3Au, 0x88u, 0xFFu, 0x10000u}) {
        EXPECT_EQ(Vorn::Desktop::KeysymForVirtualKey(code), 0u) << code;
    }
}

TEST(VirtualKeys, HotKeyModifiersBecomeXMasks) {
    // 7 is 1 + 2 + 4, three modifier bits at once.
    const auto ctrlAltShift = Vorn::Desktop::XMaskForHotKeyModifiers(7);
    EXPECT_TRUE(ctrlAltShift.valid);
    EXPECT_EQ(ctrlAltShift.mask, static_cast<unsigned>(ControlMask | Mod1Mask | ShiftMask));
    EXPECT_EQ(Vorn::Desktop::XMaskForHotKeyModifiers(8).mask, static_cast<unsigned>(Mod4Mask));
    EXPECT_TRUE(Vorn::Desktop::XMaskForHotKeyModifiers(0).valid);
    EXPECT_FALSE(Vorn::Desktop::XMaskForHotKeyModifiers(16).valid);
    // The low bits are the accepted 7, yet the extra 0x4000 makes the whole value invalid.
    EXPECT_FALSE(Vorn::Desktop::XMaskForHotKeyModifiers(0x4007).valid);
}

}  // namespace
