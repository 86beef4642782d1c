/*
 * Checks hex text of byte ranges, written in memory order, and of integers, written at the full
 * width of their type.
 */
#include "vorn/extras/string/hex_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace Vorn {
namespace {

TEST(HexText, BytesGiveTwoDigitsEachInTheAskedCase) {
    const std::uint8_t bytes[] = {0x0A, 0xFF, 0x00, 0x5c};
    EXPECT_EQ(ToHex(bytes, 2, true), "0AFF");
    EXPECT_EQ(ToHex(bytes, 2, false), "0aff");
    EXPECT_EQ(ToHex(bytes, 4, true), "0AFF005C");
    EXPECT_EQ(ToHex(bytes, 0, true), "");
    // A null pointer gives empty text even with a length of 3.
    EXPECT_EQ(ToHex(nullptr, 3, true), "");
}

TEST(HexText, ValuesArePaddedToTheirWidth) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // The width is two digits a byte, so 8 or 16. Negative values show their two's complement
    // bits: -1 in 32 bits is eight Fs, and -2 in 64 bits ends in e.
    const Case cases[] = {
        {ToHex(std::uint32_t{255}, true), "000000FF"},
        {ToHex(std::uint32_t{255}, false), "000000ff"},
        {ToHex(std::int32_t{-1}, true), "FFFFFFFF"},
        {ToHex(std::numeric_limits<std::int32_t>::min(), false), "80000000"},
        {ToHex(std::uint32_t{0xDEADBEEF}, false), "deadbeef"},
        {ToHex(std::uint64_t{0xABC}, true), "0000000000000ABC"},
        {ToHex(std::int64_t{-2}, false), "fffffffffffffffe"},
        {ToHex(std::numeric_limits<std::uint64_t>::max(), true), "FFFFFFFFFFFFFFFF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, c.expected);
    }
}

}  // namespace
}  // namespace Vorn
