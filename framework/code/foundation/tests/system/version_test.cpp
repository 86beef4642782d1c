/*
 * These tests cover the four-part version value: printing, parsing out of free text, comparing and
 * changing single parts. Most compare through ToString, so a fault in printing shows up in the
 * other tests too. The last test is about ThisThread and checks that sleeping for a negative time
 * does not block.
 */
#include "vorn/system/version.h"

#include <gtest/gtest.h>

#include <locale>

#include "vorn/system/this_thread.h"

namespace {

TEST(VersionTest, PrintsFourNumbersAndDefaultsToZero) {
    EXPECT_EQ(Vorn::Version(1, 2, 3, 4).ToString(), "1.2.3.4");
    EXPECT_EQ(Vorn::Version().ToString(), "0.0.0.0");
    const Vorn::Version version(7, 8, 9, 10);
    Vorn::Version copy(version);
    EXPECT_EQ(copy.GetMajor(), 7u);
    EXPECT_EQ(copy.GetBuild(), 9u);
    // 4294967295 is the largest value a 32-bit part can hold. The source is printed again
    // afterwards to show that changing the copy leaves it alone.
    copy = Vorn::Version(4294967295u, 0, 0, 1);
    EXPECT_EQ(copy.ToString(), "4294967295.0.0.1");
    EXPECT_EQ(version.ToString(), "7.8.9.10");
}

// A locale that groups digits by threes, as many national locales do.
struct GroupingPunctuation : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    // The string holds the byte value 3, not the digit, and the last group size repeats, so a
    // stream using this locale would print 1234567 as 1,234,567.
    std::string do_grouping() const override { return "\3"; }
};

TEST(VersionTest, IgnoresTheGlobalLocalesDigitGrouping) {
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new GroupingPunctuation));
    const std::string text = Vorn::Version(1234567, 0, 0, 0).ToString();
    // The global locale belongs to the whole process, so it is put back before anything else
    // formats a number.
    std::locale::global(previous);
    EXPECT_EQ(text, "1234567.0.0.0");
}

TEST(VersionTest, ParseFindsFourDottedNumbersAnywhereInTheText) {
    struct Case {
        std::string text;
        std::string expected;  // empty: no version
    };
    // Leading zeros are dropped and a fifth number is ignored, but an empty part, as in "1..3.4",
    // means no version.
    const Case cases[] = {
        {"1.2.3.4", "1.2.3.4"},
        {"Windows 10.0.19041.1 (build)", "10.0.19041.1"},
        {"v007.0.0.010", "7.0.0.10"},
        {"1.2.3.4.5", "1.2.3.4"},
        {"4294967295.0.0.4294967295", "4294967295.0.0.4294967295"},
        {"1.2.3", ""},
        {"1..3.4", ""},
        {"...", ""},
        {"", ""},
        {"no digits here", ""},
        // 32 bits is the limit, although the conversion reads 64-bit numbers.
        {"4294967296.0.0.0", ""},
        {"1.2.3.4294967296", ""},
        {"99999999999999999999999.1.1.1", ""},
    };
    for (const auto& c : cases) {
        const auto parsed = Vorn::Version::Parse(c.text);
        EXPECT_EQ(parsed ? parsed->ToString() : "", c.expected) << c.text;
    }
}

TEST(VersionTest, ComparesWithVersionsAndTexts) {
    const Vorn::Version version(10, 0, 19041, 1);
    EXPECT_TRUE(version == Vorn::Version(10, 0, 19041, 1));
    // Each of these differs from the version in exactly one part, so a comparison that skipped a
    // part would fail here.
    for (const auto& other : {Vorn::Version(11, 0, 19041, 1), Vorn::Version(10, 1, 19041, 1),
                              Vorn::Version(10, 0, 19042, 1), Vorn::Version(10, 0, 19041, 2)}) {
        EXPECT_FALSE(version == other) << other.ToString();
    }
    EXPECT_TRUE(version == std::string("build 10.0.19041.1"));
    EXPECT_FALSE(version == std::string("10.0.19041.2"));
    EXPECT_FALSE(Vorn::Version() == std::string("none"));
    EXPECT_FALSE(Vorn::Version() == std::string(""));
}

TEST(VersionTest, SettersChangeOnePartAndSelfAssignmentKeepsTheValue) {
    Vorn::Version version(1, 2, 3, 4);
    version.SetMajor(9);
    EXPECT_EQ(version.ToString(), "9.2.3.4");
    version.SetMinor(8);
    EXPECT_EQ(version.ToString(), "9.8.3.4");
    version.SetBuild(7);
    EXPECT_EQ(version.ToString(), "9.8.7.4");
    version.SetRevision(4294967295u);
    EXPECT_EQ(version.ToString(), "9.8.7.4294967295");
    Vorn::Version& same = version;
    version = same;
    EXPECT_EQ(version.ToString(), "9.8.7.4294967295");
}

TEST(ThisThreadTest, NegativeDurationsReturnAtOnce) {
    // Were a negative count taken as a huge unsigned one, these would not return.
    Vorn::ThisThread::SleepFor(std::chrono::seconds(-1));
    Vorn::ThisThread::SleepFor(std::chrono::milliseconds(-1));
    // The lowest count overflows if it is negated or converted to a finer unit, so the sign has to
    // be dealt with first.
    Vorn::ThisThread::SleepFor(std::chrono::seconds::min());
}

}  // namespace
