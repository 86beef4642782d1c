/*
 * Checks the string helpers for comparing, testing prefixes and suffixes, recognising digits and
 * lowering case. The comparison ignores case, whereas the prefix and suffix tests do not. Lowering
 * and digit tests deal with ASCII only, and bytes from 0x80 up have cases of their own.
 */
#include "vorn/string/string_util.h"

#include <gtest/gtest.h>

namespace {

struct CompareCase {
    std::string a;
    std::string b;
    int expected;
};

TEST(StringUtilTest, CompareIgnoreCaseOrdersByLoweredSignedBytesThenLength) {
    const CompareCase cases[] = {
        {"", "", 0},
        {"YES", "yes", 0},
        {"Abc", "abd", -1},
        {"abd", "ABC", 1},
        {"yes", "yes ", -1},
        {"yes ", "YES", 1},
        {"a", "", 1},
        {"_", "A", -1},     // '_' (0x5F) sorts below 'a' (0x61), not below 'A'
                            // (0x41)
        {"\x80", "a", -1},  // bytes from 0x80 up compare as negative
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " vs " + c.b);
        // The result is exactly -1, 0 or 1, not just a value with the right sign.
        EXPECT_EQ(Vorn::CompareIgnoreCase(c.a, c.b), c.expected);
        // Both functions must agree on what is equal, so the same table serves for both.
        EXPECT_EQ(Vorn::EqualsIgnoreCase(c.a, c.b), c.expected == 0);
    }
}

TEST(StringUtilTest, PrefixAndSuffixTestsAreExact) {
    EXPECT_TRUE(Vorn::StartsWith(std::string("abc"), std::string("")));
    EXPECT_TRUE(Vorn::StartsWith(std::string("abc"), std::string("ab")));
    EXPECT_FALSE(Vorn::StartsWith(std::string("abc"), std::string("ABC")));
    EXPECT_FALSE(Vorn::StartsWith(std::string("ab"), std::string("abc")));
    EXPECT_TRUE(Vorn::StartsWith(std::wstring(L"\u00E9t\u00E9"), std::wstring(L"\u00E9")));
    EXPECT_FALSE(Vorn::StartsWith(std::wstring(L"a"), std::wstring(L"ab")));

    EXPECT_TRUE(Vorn::EndsWith("abc", ""));
    EXPECT_TRUE(Vorn::EndsWith("abc", "bc"));
    // The suffix is longer than the text, so the comparison must not start before the text does.
    EXPECT_FALSE(Vorn::EndsWith("c", "abc"));
    EXPECT_FALSE(Vorn::EndsWith("abc", "BC"));
}

TEST(StringUtilTest, DigitsAndLowering) {
    // Empty text passes because it holds no character that is not a digit. A caller that needs a
    // number has to test for it separately.
    EXPECT_TRUE(Vorn::IsDigits(""));
    EXPECT_TRUE(Vorn::IsDigits("0123456789"));
    EXPECT_FALSE(Vorn::IsDigits("12a"));
    EXPECT_FALSE(Vorn::IsDigits("-1"));
    EXPECT_FALSE(Vorn::IsDigits("\xD9\xA3"));  // non-ASCII digits do not count

    // The last two bytes are a capital letter in UTF-8. They must stay as they are, since changing
    // single bytes could break the character.
    EXPECT_EQ(Vorn::ToLower("MiXeD 1\xC3\x89"), "mixed 1\xC3\x89");
    std::string text = "ABC";
    Vorn::ToLowerInPlace(text);
    EXPECT_EQ(text, "abc");
}

}  // namespace
