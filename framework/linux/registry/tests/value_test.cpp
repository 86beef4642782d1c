/*
 * Checks text encoding, typed values and key path rules in memory, with no hive opened. Most tests
 * build a value or path and read it back, or compare it with bytes worked out by hand. Bad text,
 * list items and names make the encoders and parsers throw RegistryError, while the number readers
 * answer a wrong type or size with an empty optional.
 */
#include <gtest/gtest.h>

#include "vorn/registry/key_path.h"
#include "vorn/registry/registry_error.h"
#include "vorn/registry/value.h"

namespace Vorn::Registry {
namespace {

TEST(RegistryValue, TextRoundTripsThroughUtf16IncludingSurrogatePairs) {
    for (const std::string text : {"", "plain", "é ü ß", "中文", "\xF0\x9F\x98\x80 smile"}) {
        // With the terminator asked for, even "" gives two bytes, so the last byte can be indexed.
        // Decoding the whole buffer still gives the text back, because it stops at the NUL.
        const auto bytes = EncodeUtf16Le(text, true);
        ASSERT_EQ(bytes.size() % 2, 0u);
        EXPECT_EQ(bytes[bytes.size() - 1], 0);
        EXPECT_EQ(DecodeUtf16Le(bytes.data(), bytes.size()), text);
    }
    EXPECT_EQ(EncodeUtf16Le("\xF0\x9F\x98\x80", false).size(), 4u);  // one surrogate pair
}

TEST(RegistryValue, DecodingStopsAtNulIgnoresOddByteAndReplacesLoneSurrogate) {
    const std::vector<std::uint8_t> nul = {'a', 0, 0, 0, 'b', 0};
    EXPECT_EQ(DecodeUtf16Le(nul.data(), nul.size()), "a");
    const std::vector<std::uint8_t> odd = {'a', 0, 'b'};
    EXPECT_EQ(DecodeUtf16Le(odd.data(), odd.size()), "a");
    // The bytes 0x00, 0xD8 form the unit 0xD800, a high surrogate with no low one after it: it
    // becomes U+FFFD and the x survives.
    const std::vector<std::uint8_t> lone = {0x00, 0xD8, 'x', 0};
    EXPECT_EQ(DecodeUtf16Le(lone.data(), lone.size()), "\xEF\xBF\xBDx");
}

TEST(RegistryValue, InvalidUtf8IsRefused) {
    // In order: a stray continuation byte, a cut-off sequence, an encoded surrogate, an overlong
    // slash and a code point above U+10FFFF.
    for (const std::string bad :
         {"\x80", "a\xC3", "\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80"}) {
        EXPECT_THROW(EncodeUtf16Le(bad, true), RegistryError) << bad.size();
        EXPECT_FALSE(Utf16Length(bad).has_value());
    }
    // The length is given because a plain literal would end at its NUL and pass as "a".
    EXPECT_FALSE(Utf16Length(std::string("a\0b", 3)).has_value());
}

TEST(RegistryValue, BigEndianDwordIsReadInHostOrder) {
    EXPECT_EQ(ReadDword(Value{kTypeDwordBigEndian, {0, 0, 0, 1}}), 1u);
    EXPECT_EQ(ReadDword(Value{kTypeDword, {0, 0, 0, 1}}), 0x01000000u);
    EXPECT_EQ(ReadDword(MakeDwordBigEndianValue(0x12345678)), 0x12345678u);
    EXPECT_EQ(ReadDword(MakeDwordValue(0xFFFFFFFF)), 0xFFFFFFFFu);
}

TEST(RegistryValue, NumbersOfWrongTypeOrSizeAreNotRead) {
    EXPECT_FALSE(ReadDword(Value{kTypeDword, {1, 2}}).has_value());
    EXPECT_FALSE(ReadDword(Value{kTypeDword, {1, 2, 3, 4, 5}}).has_value());
    EXPECT_FALSE(ReadDword(MakeQwordValue(1)).has_value());
    EXPECT_FALSE(ReadDword(MakeStringValue(kTypeSz, "1")).has_value());
    EXPECT_EQ(ReadQword(MakeQwordValue(0x0102030405060708ull)), 0x0102030405060708ull);
    EXPECT_FALSE(ReadQword(MakeDwordValue(1)).has_value());
}

TEST(RegistryValue, MultiStringKeepsItemsAndRefusesEmptyOnes) {
    const std::vector<std::string> items = {"one", "zwei", "三"};
    EXPECT_EQ(ReadMultiString(MakeMultiStringValue(items)), items);
    EXPECT_TRUE(ReadMultiString(MakeMultiStringValue({})).empty());
    EXPECT_THROW(MakeMultiStringValue({"a", ""}), RegistryError);
}

TEST(RegistryKeyPath, ParsesLevelsAndRefusesBadNames) {
    EXPECT_EQ(ParseKeyPath("Software\\Vorn\\Rpc\\"), (KeyPath{"Software", "Vorn", "Rpc"}));
    EXPECT_TRUE(ParseKeyPath("").empty());
    EXPECT_EQ(ParseKeyPath(std::string(255, 'k')).size(), 1u);
    // One trailing backslash is accepted above, but an empty level elsewhere is not; 256
    // characters is one past the limit.
    for (const std::string& bad :
         std::vector<std::string>{"\\Software", "a\\\\b", "\\", std::string(256, 'k'), "bad\x80"}) {
        EXPECT_THROW(ParseKeyPath(bad), RegistryError) << bad;
    }
    EXPECT_THROW(CheckValueName(std::string(16384, 'v')), RegistryError);
    EXPECT_NO_THROW(CheckValueName(""));
}

TEST(RegistryKeyPath, ThirtyTwoBitViewRedirectsOnlyBelowSoftware) {
    EXPECT_EQ(RedirectTo32BitView({"software", "Vorn"}),
              (KeyPath{"software", "WOW6432Node", "Vorn"}));
    // The match ignores case, so a path already redirected gains no second WOW6432Node.
    EXPECT_EQ(RedirectTo32BitView({"SOFTWARE", "wow6432node", "Vorn"}),
              (KeyPath{"SOFTWARE", "wow6432node", "Vorn"}));
    EXPECT_EQ(RedirectTo32BitView({"SOFTWARE"}), (KeyPath{"SOFTWARE"}));
    EXPECT_EQ(RedirectTo32BitView({"SYSTEM", "Vorn"}), (KeyPath{"SYSTEM", "Vorn"}));
}

}  // namespace
}  // namespace Vorn::Registry
