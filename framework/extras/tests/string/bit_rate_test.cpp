/*
 * Checks how a bit rate is written as text, in both letter cases, and how its count splits into
 * groups of three decimal digits.
 */
#include "vorn/extras/string/bit_rate.h"

#include <gtest/gtest.h>

#include <limits>

namespace Vorn {
namespace {

TEST(BitRate, TextUsesTheHighestNonZeroUnit) {
    struct Case {
        std::uint64_t bitsPerSecond;
        std::string upper;
        std::string lower;
    };
    // Units step by 1000 and the number keeps six significant digits without trailing zeros:
    // 123456789 gives 123.457M, and 1000001 is 1.000001M, which shortens to 1M.
    const Case cases[] = {
        {0, "0bps", "0bps"},
        {999, "999bps", "999bps"},
        {1000, "1Kbps", "1kbps"},
        {1500000, "1.5Mbps", "1.5mbps"},
        {1000001, "1Mbps", "1mbps"},
        {2500000000000ULL, "2.5Tbps", "2.5tbps"},
        {123456789, "123.457Mbps", "123.457mbps"},
        {3000000000000000ULL, "3Pbps", "3pbps"},
        {std::numeric_limits<std::uint64_t>::max(), "18.4467Ebps", "18.4467ebps"},
    };
    for (const auto& c : cases) {
        const BitRate rate(c.bitsPerSecond);
        EXPECT_EQ(rate.ToString(true), c.upper) << c.bitsPerSecond;
        EXPECT_EQ(rate.ToString(false), c.lower) << c.bitsPerSecond;
    }
}

TEST(BitRate, DigitsAreThousandsOfTheCount) {
    const BitRate rate(12345678901234567890ULL);
    EXPECT_EQ(rate.GetBitsPerSecond(), 12345678901234567890ULL);
    // Lowest group first: 12 345 678 901 234 567 890 is read from its right end, so the last unit
    // holds 12.
    const std::uint32_t expected[] = {890, 567, 234, 901, 678, 345, 12};
    for (int unit = BitRate::kBps; unit < BitRate::kUnitCount; ++unit) {
        EXPECT_EQ(rate.GetDigit(static_cast<BitRate::Unit>(unit)), expected[unit]) << unit;
    }
}

}  // namespace
}  // namespace Vorn
