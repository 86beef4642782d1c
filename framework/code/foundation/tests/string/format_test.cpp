#include "vorn/string/format.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using Vorn::Any;

struct FormatCase {
    const char* pattern;
    std::vector<Any> values;
    std::string expected;
};

void ExpectFormats(const std::vector<FormatCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        std::string result;
        Vorn::Format(result, c.pattern, c.values);
        EXPECT_EQ(result, c.expected);
    }
}

TEST(FormatTest, FlagsWidthPrecisionAndBases) {
    ExpectFormats({
        {"%d", {42}, "42"},
        {"%5d", {42}, "   42"},
        {"%-5d|", {42}, "42   |"},
        {"%05d", {-42}, "-0042"},
        {"%+d", {42}, "+42"},
        {"%#x", {255u}, "0xff"},
        {"%#X", {255u}, "0XFF"},
        {"%o", {8u}, "10"},
        {"%u", {4000000000u}, "4000000000"},
        {"%.2f", {3.14159}, "3.14"},
        {"%e", {1234.5}, "1.234500e+03"},
        {"%E", {1234.5}, "1.234500E+03"},
        {"%8.3f|", {2.5}, "   2.500|"},
        {"%hf", {1.5f}, "1.500000"},
        {"%.3Lf", {2.25L}, "2.250"},
        {"%c%c", {'o', 'k'}, "ok"},
        {"[%4s]", {std::string("ab")}, "[  ab]"},
        {"%b%b", {true, false}, "10"},
        {"%z", {std::size_t{17}}, "17"},
        {"%*d", {4, 7}, "   7"},
        {"%.*f", {1, 2.25}, "2.2"},
        {"%-*d|", {3, 1}, "1  |"},
        {"%5q|", {1}, "    q|"},  // an unknown conversion writes itself and reads nothing
    });
}

TEST(FormatTest, ValuesAreCheckedAgainstTheirConversion) {
    ExpectFormats({
        {"%02?X", {static_cast<char>(-1)}, "FF"},
        {"%02?X", {static_cast<unsigned char>(10)}, "0A"},
        {"%04?x%04?x", {std::uint16_t{0x409}, std::uint16_t{0x4B0}}, "040904b0"},
        {"%?d", {static_cast<signed char>(-3)}, "-3"},
        {"%?d", {true}, "1"},
        {"%?d|%d", {2.5, 9}, "|9"},  // "?" reads a double but writes nothing
        {"%lf", {3.0}, "[ERRFMT]"},
        {"%10lf|", {3.0}, "  [ERRFMT]|"},  // the width applies to the error text
        {"%s|%d", {5, 6}, "[ERRFMT]|6"},   // the failed read still uses up the int
        {"%d%u", {7u}, "7"},               // %d leaves the unsigned int for %u
        {"%ld %lu", {9L, 10u}, "9 10"},
        {"%ld", {11}, "11"},  // l falls back to int
        {"%hd %hu", {short{-5}, std::uint16_t{5}}, "-5 5"},
        {"%Lx", {255ULL}, "ff"},
        {"%hd", {std::int64_t{-8}}, "-8"},  // h falls back to the value's own kind
        {"%c", {std::string("x")}, "[ERRFMT]"},
    });
}

TEST(FormatTest, IndexedConversionsLeaveTheSequenceAlone) {
    ExpectFormats({
        {"%[1]s-%[0]s", {std::string("a"), std::string("b")}, "b-a"},
        {"%[0]d %d", {1, 2}, "1 1"},
        {"%[]d", {3}, "3"},
        {"%[1d", {1, 2}, "2"},  // a missing "]" is tolerated
    });
    std::string result = "kept:";
    try {
        Vorn::Format(result, "x%[2]d", {1, 2});
        FAIL() << "no exception";
    } catch (const Vorn::InvalidArgumentException& e) {
        EXPECT_EQ(e.Message(), "Format argument index out of range: x%[2]d");
    }
    EXPECT_EQ(result, "kept:x");
    EXPECT_THROW(Vorn::Format(result, "%[99999999999999999999999]d", {1}),
                 Vorn::InvalidArgumentException);
    EXPECT_THROW(Vorn::Format(result, "%[0]d", {}), Vorn::InvalidArgumentException);
}

TEST(FormatTest, PatternsNeverReadPastTheValues) {
    ExpectFormats({
        {"100%", {}, "100"},
        {"%%", {}, "%"},
        {"%%", {1}, "%"},
        {"%5d", {}, "5d"},
        {"%d %d", {1}, "1 d"},
        {"%", {1}, ""},
        {"%05", {1}, ""},          // cut off before the conversion character
        {"%*d", {4}, "[ERRFMT]"},  // "*" used the only value
        {"%*.*f", {4, 2}, "[ERRFMT]"},
        {"%.*f", {}, ".*f"},
        {"%*d|", {std::string("w"), 1}, "[ERRFMT]d|"},  // a failed "*" leaves the rest as text
        {"%.*d|", {5.0, 1}, "[ERRFMT]d|"},
        {"%*d|%d", {1}, "[ERRFMT]|d"},  // the width used the only value
        {"%*.*d|", {4}, "[ERRFMT]d|"},  // the precision "*" found no value left
        {"%[0]*d", {3}, "[ERRFMT]"},
        {"%[1]*.*d", {0, 2}, "[ERRFMT]d"},
    });
}

TEST(FormatTest, ConvenienceFormsWrapEachArgument) {
    EXPECT_EQ(Vorn::Format("%02?X-%02?X", static_cast<unsigned char>(0xAB),
                           static_cast<unsigned char>(1)),
              "AB-01");
    EXPECT_EQ(Vorn::Format("plain"), "plain");
    std::string result = "<";
    Vorn::Format(result, "%d>", 5);
    EXPECT_EQ(result, "<5>");
    const std::string pattern = "%s";
    EXPECT_EQ(Vorn::Format(pattern, std::string("v")), "v");
    EXPECT_EQ(Vorn::Format("%s", "literal"), "[ERRFMT]");  // a C string is not a std::string
    std::string nullResult;
    Vorn::Format(nullResult, static_cast<const char*>(nullptr), {});
    EXPECT_EQ(nullResult, "");
}

}  // namespace
