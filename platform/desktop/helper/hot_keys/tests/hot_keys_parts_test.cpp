// The parts of the helper's hot keys that need no display: the chords a request names, and the
// watch for a display's socket.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display_socket_watch.h"
#include "hot_key_set.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/text_file.h"
#include "vorn/user_helper/helper_fields.h"

namespace Vorn {
namespace Desktop {
namespace Helper {
namespace {

// The fields of a SetHotKeys request, each chord as the program sends it.
std::string Fields(const std::vector<std::vector<std::string>>& chords) {
    UserHelpers::FieldWriter fields;
    for (const auto& chord : chords) {
        for (const auto& field : chord) {
            fields.Add(field);
        }
    }
    // ParseHotKeys is told to start at 1, just past this letter, so the letter itself is never
    // read as part of a field.
    return "H" + fields.Text();
}

TEST(HotKeySet, TakesTheChordsTheProgramNamesAndRefusesWhatNoDesktopCanGrab) {
    std::string why;
    // Each chord is an id, a set of modifier bits and a key number, all in decimal. Modifiers 7
    // must come out as 0x01 + 0x04 + 0x08 = 0x0d, and 15 adds 0x40 to give 0x4d; key 112 is 0x70,
    // expected as keysym 0xffbe.
    const auto chords = ParseHotKeys(Fields({{"1", "7", "49"}, {"2", "15", "112"}}), 1, why);
    ASSERT_TRUE(chords) << why;
    ASSERT_EQ(chords->size(), 2u);
    EXPECT_EQ((*chords)[0].id, 1u);
    EXPECT_EQ((*chords)[0].mask, 0x0d);       // Shift, Control, Mod1
    EXPECT_EQ((*chords)[0].keysym, 0x31u);    // '1'
    EXPECT_EQ((*chords)[1].mask, 0x4d);       // and Mod4
    EXPECT_EQ((*chords)[1].keysym, 0xffbeu);  // F1
    // An empty list is a valid result, distinct from the empty optional that means refusal.
    EXPECT_TRUE(ParseHotKeys("H", 1, why).value().empty()) << "no chord at all: none grabbed";

    struct Refused {
        const char* name;
        std::string request;
        const char* why;
    };
    std::vector<std::vector<std::string>> tooMany(kMostHotKeys + 1);
    // The chords must all differ, or the request could be refused as naming one twice instead of
    // for its count. The modifiers run from 1 to 15 before the key moves on: i = 14 gives 15 on
    // 0x70, i = 15 gives 1 on 0x71.
    for (std::size_t i = 0; i < tooMany.size(); ++i) {  // each modifier set on F1, on F2, ...
        tooMany[i] = {std::to_string(i), std::to_string(1 + i % 15), std::to_string(0x70 + i / 15)};
    }
    // The last request is split into two literals because a hex escape takes every hex digit that
    // follows: "\x7f1" would be one escape, not a byte and a '1'.
    const Refused cases[] = {
        {"a modifier no desktop has", Fields({{"1", "16", "49"}}), "means nothing"},
        {"a key the table does not know", Fields({{"1", "7", "7"}}), "means nothing"},
        {"a field that is no number", Fields({{"1", "-7", "49"}}), "three numbers"},
        {"a number too large", Fields({{"1", "4294967296", "49"}}), "three numbers"},
        {"a chord cut short", Fields({{"1", "7"}}), "three numbers"},
        {"a chord named twice", Fields({{"1", "7", "49"}, {"2", "7", "49"}}), "named twice"},
        {"more than the bound", Fields(tooMany), "more than"},
        {"a field longer than the request",
         "H\xff\xff\xff\x7f"
         "1",
         "three numbers"},
    };
    for (const Refused& c : cases) {
        // Emptied so that a reason left by the case before cannot satisfy the search below.
        why.clear();
        EXPECT_FALSE(ParseHotKeys(c.request, 1, why)) << c.name;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
    }
}

TEST(DisplaySocketWatch, TellsTheLocalSocketOfADisplay) {
    // A screen number is dropped (":12.1" gives X12), and a host name, even localhost, means no
    // local socket.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {":0", "X0"},        {":12.1", "X12"}, {"unix:3", "X3"}, {"host:0", ""},
        {"localhost:1", ""}, {":", ""},        {":1x", ""},      {"0", ""}};
    for (const auto& [display, socket] : cases) {
        EXPECT_EQ(LocalSocketOf(display), socket) << display;
    }
}

TEST(DisplaySocketWatch, SeesTheDisplaysOwnSocketAppearAndNoOther) {
    Testing::TempFolder folder;
    // The watch has to exist before the files are written, since it reports what appears from then
    // on.
    DisplaySocketWatch watch(":5", folder.Root());
    ASSERT_GE(watch.Descriptor(), 0);
    EXPECT_FALSE(watch.TakeAppeared());
    Testing::WriteText(folder.Path("X6"), "");
    EXPECT_FALSE(watch.TakeAppeared()) << "another display's";
    Testing::WriteText(folder.Path("X5"), "");
    EXPECT_TRUE(watch.TakeAppeared());
    EXPECT_FALSE(watch.TakeAppeared()) << "told once";

    EXPECT_EQ(DisplaySocketWatch("127.0.0.1:5", folder.Root()).Descriptor(), -1)
        << "a display on the network has no socket here";
    // A folder that does not exist cannot be watched, which also shows as -1.
    EXPECT_EQ(DisplaySocketWatch(":5", folder.Path("none")).Descriptor(), -1);
}

}  // namespace
}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
