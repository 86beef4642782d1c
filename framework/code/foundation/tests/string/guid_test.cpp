/*
 * Checks the text forms of a Guid, the creation of random ones and the parsing of the braced form.
 * A known value with fixed bytes serves as the reference for both printing and parsing, and a
 * created one is sent through ToBracedString and Parse and must come back equal. Parse returns an
 * empty result for refused text and does not throw.
 */
#include "vorn/string/guid.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

namespace {

// The sixteen bytes all differ, so a swapped pair or a group in reversed byte order would show in
// the text.
const Vorn::Guid kKnown({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB,
                         0xCC, 0xDD, 0xEE, 0xFF});

TEST(GuidTest, TextGroupsTheBytesInTheirStoredOrder) {
    EXPECT_EQ(kKnown.ToString("-", true), "00112233-4455-6677-8899-AABBCCDDEEFF");
    EXPECT_EQ(kKnown.ToString("", false), "00112233445566778899aabbccddeeff");
    // The separator may have any length. It goes between groups of 4, 2, 2, 2 and 6 bytes.
    EXPECT_EQ(kKnown.ToString("::", false), "00112233::4455::6677::8899::aabbccddeeff");
    EXPECT_EQ(Vorn::Guid().ToString(), "00000000-0000-0000-0000-000000000000");
}

TEST(GuidTest, CreatedIdentifiersAreRandomVersionFour) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const std::string text = Vorn::Guid::Create().ToString("-", false);
        // The checks below index into the text, so a wrong length has to stop the test first.
        ASSERT_EQ(text.size(), 36u);
        // Position 14 is the first digit of the third group and holds the version. Position 19
        // starts the fourth group, where the variant bits 10 leave only 8, 9, a or b.
        EXPECT_EQ(text[14], '4');
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
        seen.insert(text);
    }
    // A set drops duplicates, so 64 entries mean that no identifier came twice.
    EXPECT_EQ(seen.size(), 64u);
}

TEST(GuidTest, BracedTextRoundTrips) {
    EXPECT_EQ(kKnown.ToBracedString(), "{00112233-4455-6677-8899-AABBCCDDEEFF}");
    const Vorn::Guid created = Vorn::Guid::Create();
    const auto parsed = Vorn::Guid::Parse(created.ToBracedString());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, created);

    const auto lower = Vorn::Guid::Parse("{00112233-4455-6677-8899-aabbccddeeff}");
    ASSERT_TRUE(lower);
    EXPECT_EQ(*lower, kKnown);
    EXPECT_EQ(lower->ToBracedString(), "{00112233-4455-6677-8899-AABBCCDDEEFF}");
    // The four characters between the groups are not looked at.
    const auto otherSeparators = Vorn::Guid::Parse("{00112233_4455 6677x8899:aAbBcCdDeEfF}");
    ASSERT_TRUE(otherSeparators);
    EXPECT_EQ(*otherSeparators, kKnown);
}

TEST(GuidTest, ParseRefusesAnythingButTheBracedForm) {
    // The entries with a sign, a blank or a misplaced separator have the right length, so a length
    // check alone would not refuse them. Number readers such as strtoul would accept the sign and
    // the blank.
    const char* refused[] = {
        "00112233-4455-6677-8899-AABBCCDDEEFF",     // no braces
        "{00112233-4455-6677-8899-AABBCCDDEEF}",    // one digit short
        "{00112233-4455-6677-8899-AABBCCDDEEFF0}",  // one too many
        "(00112233-4455-6677-8899-AABBCCDDEEFF)",   // other brackets
        "{0011223g-4455-6677-8899-AABBCCDDEEFF}",   // g is no digit
        "{00112233-4455-6677-8899-AABBCCDDEE-F}",   // a separator inside a group
        "{00112233-+455-6677-8899-AABBCCDDEEFF}",   // a sign
        "{ 0112233-4455-6677-8899-AABBCCDDEEFF}",   // a blank
        "",
    };
    for (const char* text : refused) {
        EXPECT_FALSE(Vorn::Guid::Parse(text)) << text;
    }
}

}  // namespace
