#include "vorn/string/guid.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

namespace {

const Vorn::Guid kKnown({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB,
                         0xCC, 0xDD, 0xEE, 0xFF});

TEST(GuidTest, TextGroupsTheBytesInTheirStoredOrder) {
    EXPECT_EQ(kKnown.ToString("-", true), "00112233-4455-6677-8899-AABBCCDDEEFF");
    EXPECT_EQ(kKnown.ToString("", false), "00112233445566778899aabbccddeeff");
    EXPECT_EQ(kKnown.ToString("::", false), "00112233::4455::6677::8899::aabbccddeeff");
    EXPECT_EQ(Vorn::Guid().ToString(), "00000000-0000-0000-0000-000000000000");
}

TEST(GuidTest, CreatedIdentifiersAreRandomVersionFour) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const std::string text = Vorn::Guid::Create().ToString("-", false);
        ASSERT_EQ(text.size(), 36u);
        EXPECT_EQ(text[14], '4');
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 64u);
}

}  // namespace
