/*
 * Checks the joining, repeating, splitting, replacing and suffix helpers on narrow and wide
 * strings. Most cases are edges: empty text, empty separators or patterns, and matches that touch
 * each other.
 */
#include "vorn/extras/string/string_ops.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace Vorn {
namespace {

using Pieces = std::vector<std::string>;
using WidePieces = std::vector<std::wstring>;

TEST(StringOps, JoinPutsTheSeparatorOnlyBetweenItems) {
    EXPECT_EQ(Join(Pieces{}, ","), "");
    EXPECT_EQ(Join(Pieces{"a"}, ","), "a");
    // An empty item still gets its separators, so joining can show pieces that Split would drop.
    EXPECT_EQ(Join(Pieces{"a", "", "c"}, ", "), "a, , c");
    EXPECT_EQ(Join(WidePieces{L"\u00e4", L"b"}, L"--"), L"\u00e4--b");
    EXPECT_EQ(Join(WidePieces{}, L"-"), L"");
}

TEST(StringOps, RepeatCopiesTheTextCountTimes) {
    EXPECT_EQ(Repeat("ab", 3), "ababab");
    EXPECT_EQ(Repeat("ab", 0), "");
    EXPECT_EQ(Repeat("", 5), "");
    // A product past what a string can hold is refused instead of wrapping around.
    EXPECT_THROW(Repeat("abcd", std::numeric_limits<std::size_t>::max() / 2), std::length_error);
}

TEST(StringOps, SplitDropsEmptyPieces) {
    struct Case {
        std::string text;
        std::string separator;
        Pieces expected;
    };
    // A separator matches only as a whole, so the single colon in "b:c" stays. An empty separator
    // cuts nothing: the text comes back as one piece, or as no piece when it is empty too.
    const Case cases[] = {
        {"a,,b", ",", {"a", "b"}}, {",a,b,", ",", {"a", "b"}},
        {"one", ",", {"one"}},     {"", ",", {}},
        {",,,", ",", {}},          {"a::b:c", "::", {"a", "b:c"}},
        {"a,b", "", {"a,b"}},      {"", "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Split(c.text, c.separator), c.expected) << c.text << " at " << c.separator;
    }
    EXPECT_EQ(Split(std::wstring(L"x\u4e2d\u4e2dy\u4e2d"), L"\u4e2d"), (WidePieces{L"x", L"y"}));
    EXPECT_EQ(Split(std::wstring(L"xy"), L""), WidePieces{L"xy"});
}

TEST(StringOps, ReplaceAllNeverOverlapsNorRescansInsertedText) {
    struct Case {
        std::string text;
        std::string pattern;
        std::string replacement;
        std::string expected;
    };
    // Matches are taken from the left: in "aaa" the first two letters become "b" and the third is
    // left over, giving "ba". The "${x}!" case puts the pattern back in with each replacement, so
    // scanning inserted text again would never end. An empty pattern changes nothing.
    const Case cases[] = {
        {"aaaa", "aa", "a", "aa"},  {"aaa", "aa", "b", "ba"},
        {"abc", "b", "bb", "abbc"}, {"a.b.c", ".", "", "abc"},
        {"xyz", "q", "r", "xyz"},   {"xyz", "", "r", "xyz"},
        {"", "a", "b", ""},         {"${x}${x}", "${x}", "${x}!", "${x}!${x}!"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReplaceAll(c.text, c.pattern, c.replacement), c.expected) << c.text;
        // The wide form replaces in place and must agree with the narrow one.
        const std::wstring wide(c.text.begin(), c.text.end());
        // Widening char by char is enough because the cases hold ASCII only.
        const std::wstring pattern(c.pattern.begin(), c.pattern.end());
        const std::wstring replacement(c.replacement.begin(), c.replacement.end());
        const std::wstring expected(c.expected.begin(), c.expected.end());
        EXPECT_EQ(ReplaceAll(wide, pattern, replacement), expected) << c.text;
    }
}

// The comparison is exact in letter case, an empty suffix fits any text, and a suffix longer than
// the text is a plain false.
TEST(StringOps, WideEndsWith) {
    EXPECT_TRUE(EndsWith(std::wstring(L"file.exe"), std::wstring(L".exe")));
    EXPECT_TRUE(EndsWith(std::wstring(L"abc"), std::wstring()));
    EXPECT_TRUE(EndsWith(std::wstring(), std::wstring()));
    EXPECT_FALSE(EndsWith(std::wstring(L"file.exe"), std::wstring(L".EXE")));
    EXPECT_FALSE(EndsWith(std::wstring(L"xe"), std::wstring(L".exe")));
}

}  // namespace
}  // namespace Vorn
