/*
 * Sends key lists, chords and text to a test desktop and compares the events that arrive there,
 * written as lines such as "key down a". TakeKeys takes a given number of those events, so a stray
 * event from an earlier call would show up in the next comparison. The tests cover lists that must
 * be refused whole, the order of presses and releases in a chord, and the typing of characters.
 */
#include "libs/common/utils/key_input.h"

#include <gmock/gmock.h>

#include "libs/common/utils/start_menu_apps.h"
#include "libs/common/utils/window_operations.h"
#include "utils_desktop_fixture.h"

namespace {

using libs::common::utils::KeyInput;
using libs::common::utils::kKeyEventKeyUp;
using libs::common::utils::kKeyEventUnicode;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

class KeyInputTest : public UtilsDesktopTest {};

// No flag means a press; a release is the same key with the key-up flag.
KeyInput Down(uint16_t key) {
    return {key, 0, 0};
}
KeyInput Up(uint16_t key) {
    return {key, 0, kKeyEventKeyUp};
}
// The key stays 0 and the UTF-16 unit goes in the second field; the extra flags can turn the entry
// into a release.
KeyInput Unicode(uint16_t unit, uint32_t extra = 0) {
    return {0, unit, kKeyEventUnicode | extra};
}

// A list is checked to its end before its first key goes out. In the second case 0x41 is a good
// key, yet no "key down a" may arrive, because 0xFF after it is unknown.
TEST_F(KeyInputTest, RefusesListsThatCannotBeSentWhole) {
    struct Case {
        const char* what;
        std::vector<KeyInput> keys;
    };
    const Case cases[] = {
        {"empty list", {}},
        {"unknown key after a good one", {Down(0x41), Down(0xFF)}},
        {"lone high surrogate", {Unicode(0xD83D)}},
        {"lone low surrogate", {Unicode(0xDE00)}},
        {"surrogate halves of different directions",
         {Unicode(0xD83D), Unicode(0xDE00, kKeyEventKeyUp)}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(libs::common::utils::SendKeyInputs(c.keys)) << c.what;
    }
    // Nothing of the refused lists reached the desktop: the next key is the first one seen.
    ASSERT_TRUE(libs::common::utils::SendKeyInputs({Down(0x42), Up(0x42)}));
    EXPECT_THAT(TakeKeys(2), ElementsAre("key down b", "key up b"));
}

// Keys are released in the order they were pressed, not in reverse: for 0x11, 0x5A Control_L goes
// up before z does.
TEST_F(KeyInputTest, ChordsPressInOrderThenReleaseInOrder) {
    struct Case {
        const char* what;
        std::function<bool()> press;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"undo",
         [] {
             return libs::common::utils::PressKeyChord({0x11, 0x5A});
         },
         {"key down Control_L", "key down z", "key up Control_L", "key up z"}},
        {"input method switch",
         [] {
             return libs::common::utils::PressKeyChord({0x11, 0xA0});
         },
         {"key down Control_L", "key down Shift_L", "key up Control_L", "key up Shift_L"}},
        {"show desktop by hot key",
         [] { return libs::common::utils::ShowDesktopByHotKey(); },
         {"key down Super_L", "key down m", "key up Super_L", "key up m"}},
        {"application menu",
         [] { return libs::common::utils::StartMenuApps({}, {}).Launch("开始菜单"); },
         {"key down Control_L", "key down Escape", "key up Control_L", "key up Escape"}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.press()) << c.what;
        // Asks for exactly as many events as the case expects, which leaves the next case to start
        // with its own.
        EXPECT_THAT(TakeKeys(c.keys.size()), ElementsAreArray(c.keys)) << c.what;
    }
    EXPECT_FALSE(libs::common::utils::PressKeyChord({0x11, 0xFF}));
}

TEST_F(KeyInputTest, TypesWholeCharactersOfAnyScript) {
    ASSERT_TRUE(libs::common::utils::TypeText("aZ你好😀"));
    // The capital arrives as Z itself, with no Shift event around it. Characters outside ASCII
    // arrive by code point, with four hexadecimal digits or, for the emoji, eight.
    EXPECT_THAT(TakeKeys(10),
                ElementsAre("key down a", "key up a", "key down Z", "key up Z", "key down U4F60",
                            "key up U4F60", "key down U597D", "key up U597D", "key down U0001F600",
                            "key up U0001F600"));

    // Text is printable characters only: control characters, line breaks and tabs among them,
    // never press a key, whether typed as text or sent as Unicode key events.
    ASSERT_TRUE(libs::common::utils::TypeText("a\nb\r\tc\x1B\x7F"));
    // Control characters are dropped without failing the call, so only d is left of these three.
    ASSERT_TRUE(libs::common::utils::SendKeyInputs({Unicode('\r'), Unicode('\n'), Unicode('d')}));
    EXPECT_THAT(TakeKeys(8), ElementsAre("key down a", "key up a", "key down b", "key up b",
                                         "key down c", "key up c", "key down d", "key up d"));

    // A character given as two UTF-16 halves is typed once, whole.
    ASSERT_TRUE(
        libs::common::utils::SendKeyInputs({Unicode(0xD83D), Unicode(0xDE00), Unicode(0x4E2D)}));
    // The halves combine as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. No release was in the list:
    // a Unicode press alone yields both the down and the up event.
    EXPECT_THAT(TakeKeys(4), ElementsAre("key down U0001F600", "key up U0001F600", "key down U4E2D",
                                         "key up U4E2D"));

    // These are two bytes of a three-byte sequence.
    EXPECT_FALSE(libs::common::utils::TypeText("\xE4\xBD"));  // cut-off UTF-8
}

}  // namespace
