/*
 * Checks how a byte count is split into units of 1024 and printed. FromBytes and the other
 * factories all lead to one 64-bit value. The fields hold its digits in base 1024, and ToString
 * picks the highest unit whose digit is not 0. The printed number is rounded to six significant
 * digits, so the tests compare the exact value or fields separately where that matters.
 */
#include "vorn/string/byte_size.h"

#include <gtest/gtest.h>

namespace {

TEST(ByteSizeTest, TextUsesTheHighestNonZeroUnit) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0BYTE"},
        {1023, "1023BYTE"},
        {1024, "1KB"},
        {1536, "1.5KB"},
        {1048575, "1024KB"},  // the megabyte digit is still 0
        {1ULL << 20, "1MB"},
        {1ULL << 34, "16GB"},
        {(1ULL << 34) - (1ULL << 27), "15.875GB"},
        {1ULL << 40, "1TB"},
        {(1ULL << 40) * 7 / 2, "3.5TB"},
        {1ULL << 50, "1PB"},
        {1ULL << 60, "1EB"},
        {~0ULL, "16EB"},
        {1000000, "976.562KB"},  // six significant digits
    };
    for (const auto& [count, text] : cases) {
        SCOPED_TRACE(count);
        EXPECT_EQ(Vorn::ByteSize::FromBytes(count).ToString(true), text);
    }
    // The flag changes only the case of the unit, not the number.
    EXPECT_EQ(Vorn::ByteSize::FromBytes(0).ToString(false), "0byte");
    EXPECT_EQ(Vorn::ByteSize::FromBytes(1536).ToString(false), "1.5kb");
    // The exabyte digit is 15, but the digits below it are all 1023, so six significant digits
    // round the number up to 16.
    EXPECT_EQ(Vorn::ByteSize::FromBytes(~0ULL).ToString(false), "16eb");
}

TEST(ByteSizeTest, FieldsHoldTheBase1024Digits) {
    // Each unit takes ten bits, so the parts can be combined with "or". 1023 is the largest digit
    // and must not spill into the megabytes, which stay 0.
    const auto size = Vorn::ByteSize::FromBytes((3ULL << 60) | (5ULL << 40) | (1023ULL << 10) | 7);
    EXPECT_EQ(size.exaBytes, 3u);
    EXPECT_EQ(size.petaBytes, 0u);
    EXPECT_EQ(size.teraBytes, 5u);
    EXPECT_EQ(size.gigaBytes, 0u);
    EXPECT_EQ(size.megaBytes, 0u);
    EXPECT_EQ(size.kiloBytes, 1023u);
    EXPECT_EQ(size.bytes, 7u);

    // 2^24 kilobytes are 2^34 bytes, and 2^34 / 2^30 gives 16.
    EXPECT_EQ(Vorn::ByteSize::FromKiloBytes(1ULL << 24).ToString(), "16GB");
    // Bits shifted out of 64 bits are lost: 2^54 kilobytes is 2^64 bytes, which wraps to 0.
    EXPECT_EQ(Vorn::ByteSize::FromKiloBytes((1ULL << 54) + 1).value, 1024u);
}

TEST(ByteSizeTest, FactoriesMultiplyByTheirUnit) {
    struct Case {
        Vorn::ByteSize size;
        std::uint64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {Vorn::ByteSize::FromMB(5), 5ULL << 20, "5MB"},
        {Vorn::ByteSize::FromGB(3), 3221225472ULL, "3GB"},
        {Vorn::ByteSize::FromTB(2), 2ULL << 40, "2TB"},
        {Vorn::ByteSize::FromPB(1), 1ULL << 50, "1PB"},
        {Vorn::ByteSize::FromEB(15), 15ULL << 60, "15EB"},
        // Truncated to 64 bits: 2^4 exabytes is 2^64 bytes, which wraps to 0.
        {Vorn::ByteSize::FromEB(17), 1ULL << 60, "1EB"},
        {Vorn::ByteSize::FromMB(0), 0, "0BYTE"},
    };
    for (const auto& c : cases) {
        // The text is rounded, so only the value shows that no byte was lost.
        EXPECT_EQ(c.size.value, c.bytes) << c.text;
        // Without an argument, ToString writes the units in upper case.
        EXPECT_EQ(c.size.ToString(), c.text);
    }
}

}  // namespace
