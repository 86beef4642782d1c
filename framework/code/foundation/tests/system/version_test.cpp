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
    copy = Vorn::Version(4294967295u, 0, 0, 1);
    EXPECT_EQ(copy.ToString(), "4294967295.0.0.1");
    EXPECT_EQ(version.ToString(), "7.8.9.10");
}

// A locale that groups digits by threes, as many national locales do.
struct GroupingPunctuation : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(VersionTest, IgnoresTheGlobalLocalesDigitGrouping) {
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new GroupingPunctuation));
    const std::string text = Vorn::Version(1234567, 0, 0, 0).ToString();
    std::locale::global(previous);
    EXPECT_EQ(text, "1234567.0.0.0");
}

TEST(ThisThreadTest, NegativeDurationsReturnAtOnce) {
    // Were a negative count taken as a huge unsigned one, these would not return.
    Vorn::ThisThread::SleepFor(std::chrono::seconds(-1));
    Vorn::ThisThread::SleepFor(std::chrono::milliseconds(-1));
    Vorn::ThisThread::SleepFor(std::chrono::seconds::min());
}

}  // namespace
