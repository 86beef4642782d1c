/*
 * Checks the conversions between UTF-8, wide text, UTF-16 and the thread's ANSI character set, and
 * also the wide buffer helper and the byte swaps. The conversions come in two forms: one returns
 * the text and gives an empty string on failure, the other returns a bool and fills an output
 * argument. An empty result alone cannot tell a failure from empty input, so the failure tests
 * preload the output with "kept" and expect it untouched. ANSI results depend on the calling
 * thread's locale, which the ANSI test switches before it converts.
 */
#include "vorn/string/text_conversion.h"

#include <gtest/gtest.h>

#include <locale.h>
#include <clocale>

#include "vorn/string/byte_order.h"

namespace {

// One text in both encodings. The strings carry their own length, so a NUL inside a case is
// compared as well.
struct Utf8Case {
    const char* name;
    std::string utf8;
    std::wstring wide;
};

TEST(TextConversionTest, WellFormedUtf8RoundTripsThroughWideAndUtf16) {
    // The cases sit on both sides of each change in length: U+007F is the single byte 7F, U+0080
    // already takes C2 80. Wide text holds one element per code point, as wchar_t has 32 bits on
    // Linux, so U+10000 is one element there.
    const Utf8Case cases[] = {
        {"empty", "", L""},
        {"ascii", "Vorn 1.0", L"Vorn 1.0"},
        {"e acute", "\xC3\xA9", L"\u00E9"},
        {"last one-byte and first two-byte", "\x7F\xC2\x80", L"\u007F\u0080"},
        {"last two-byte and first three-byte", "\xDF\xBF\xE0\xA0\x80", L"\u07FF\u0800"},
        {"around the surrogates", "\xED\x9F\xBF\xEE\x80\x80", L"\uD7FF\uE000"},
        {"last three-byte and first four-byte", "\xEF\xBF\xBF\xF0\x90\x80\x80",
         L"\uFFFF\U00010000"},
        {"highest code point", "\xF4\x8F\xBF\xBF", L"\U0010FFFF"},
        {"embedded NUL", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Vorn::Utf8ToWide(c.utf8), c.wide);
        EXPECT_EQ(Vorn::WideToUtf8(c.wide), c.utf8);
        // Only the way there and back is checked here; the UTF-16 units themselves are compared in
        // the surrogate pair test.
        EXPECT_EQ(Vorn::Utf16ToUtf8(Vorn::Utf8ToUtf16(c.utf8)), c.utf8);
    }
}

TEST(TextConversionTest, MalformedUtf8IsRejectedAndLeavesTheOutputAlone) {
    // Overlong forms would decode to a character that has a shorter form: C0 AF gives 0x2F, the
    // slash. ED A0 80 would give U+D800, and F4 90 80 80 would give 0x110000, one past the last
    // code point. The literal with C3 and "a" is split because the hex escape would otherwise take
    // the "a" as another digit.
    const std::pair<const char*, std::string> cases[] = {
        {"lone continuation byte", "\x80"},
        {"continuation byte after ascii", "a\xBF"},
        {"missing continuation byte",
         "\xC3"
         "a"},
        {"cut off two-byte", "ab\xC3"},
        {"cut off three-byte", "\xE2\x82"},
        {"cut off four-byte", "\xF0\x9F\x98"},
        {"overlong slash C0", "\xC0\xAF"},
        {"overlong C1", "\xC1\xBF"},
        {"overlong three-byte", "\xE0\x80\xAF"},
        {"overlong four-byte", "\xF0\x80\x80\xAF"},
        {"high surrogate", "\xED\xA0\x80"},
        {"low surrogate", "\xED\xBF\xBF"},
        {"above U+10FFFF", "\xF4\x90\x80\x80"},
        {"F5 lead byte", "\xF5\x80\x80\x80"},
        {"FF byte", "\xFF"},
        {"five-byte form", "\xF8\x88\x80\x80\x80"},
    };
    for (const auto& [name, utf8] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Vorn::Utf8ToWide(utf8), L"");
        // Inputs such as "ab\xC3" fail only after good characters, so this also shows that no
        // partial result reaches the output.
        std::wstring wide = L"kept";
        EXPECT_FALSE(Vorn::Utf8ToWide(utf8, wide));
        EXPECT_EQ(wide, L"kept");
        std::u16string utf16 = u"kept";
        EXPECT_FALSE(Vorn::Utf8ToUtf16(utf8, utf16));
        EXPECT_EQ(utf16, u"kept");
        EXPECT_EQ(Vorn::Utf8ToAnsi(utf8), "");
    }
}

TEST(TextConversionTest, WideTextThatIsNoUnicodeScalarIsRejected) {
    // The two ends of the surrogate range, the first value past U+10FFFF, and -1, which passes a
    // check of the upper bound alone where wchar_t is signed.
    const std::wstring cases[] = {
        std::wstring(1, static_cast<wchar_t>(0xD800)),
        std::wstring(1, static_cast<wchar_t>(0xDFFF)),
        std::wstring(1, static_cast<wchar_t>(0x110000)),
        std::wstring(1, static_cast<wchar_t>(-1)),
    };
    for (const auto& wide : cases) {
        SCOPED_TRACE(static_cast<long>(wide[0]));
        EXPECT_EQ(Vorn::WideToUtf8(wide), "");
        std::string utf8 = "kept";
        EXPECT_FALSE(Vorn::WideToUtf8(L"a" + wide, utf8));
        EXPECT_EQ(utf8, "kept");
    }
}

TEST(TextConversionTest, Utf16CarriesSupplementaryCodePointsAsSurrogatePairs) {
    // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, make the high surrogate D83D, and
    // its lower ten, 0x200, make the low one DE00.
    EXPECT_EQ(Vorn::Utf8ToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");
    EXPECT_EQ(Vorn::Utf8ToUtf16("\xF0\x9F\x98\x80").size(), 2u);
    EXPECT_EQ(Vorn::Utf16ToUtf8(u"x\U0001F600"), "x\xF0\x9F\x98\x80");

    // The halves of that same pair: a high one followed by an ordinary character, a low one alone,
    // and a high one at the end of the text.
    const std::u16string lone[] = {std::u16string(1, char16_t(0xD83D)) + u"x",
                                   std::u16string(1, char16_t(0xDE00)),
                                   u"a" + std::u16string(1, char16_t(0xD83D))};
    for (const auto& utf16 : lone) {
        std::string utf8 = "kept";
        EXPECT_FALSE(Vorn::Utf16ToUtf8(utf16, utf8));
        EXPECT_EQ(utf8, "kept");
    }
}

// Switches the calling thread to a locale for the test's duration; the ANSI conversions follow
// the thread's LC_CTYPE.
class ScopedThreadLocale {
public:
    // An unknown locale name makes newlocale return null. The thread then keeps its locale, and
    // the caller must check Active().
    explicit ScopedThreadLocale(const char* name)
        : locale_(newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr))) {
        if (locale_ != nullptr) {
            previous_ = uselocale(locale_);
        }
    }
    // The old locale goes back first, because a locale must not be freed while the thread still
    // uses it.
    ~ScopedThreadLocale() {
        if (locale_ != nullptr) {
            uselocale(previous_);
            freelocale(locale_);
        }
    }
    bool Active() const { return locale_ != nullptr; }

private:
    locale_t locale_;
    locale_t previous_ = nullptr;
};

TEST(TextConversionTest, AnsiFollowsTheThreadsCharacterSet) {
    {
        // The inner block puts the old locale back before the "C" locale below is set.
        ScopedThreadLocale utf8Locale("C.UTF-8");
        ASSERT_TRUE(utf8Locale.Active());
        EXPECT_EQ(Vorn::AnsiToUtf8("gr\xC3\xBC\xC3\x9F"), "gr\xC3\xBC\xC3\x9F");
        EXPECT_EQ(Vorn::Utf8ToAnsi("\xE2\x82\xAC"), "\xE2\x82\xAC");
        std::wstring wide = L"kept";
        EXPECT_FALSE(Vorn::AnsiToWide("ab\xC3", wide));  // cut off in the middle of a character
        EXPECT_EQ(wide, L"kept");
    }
    ScopedThreadLocale plain("C");
    ASSERT_TRUE(plain.Active());
    std::wstring wide;
    ASSERT_TRUE(Vorn::AnsiToWide(std::string("a\0b", 3), wide));
    EXPECT_EQ(wide, std::wstring(L"a\0b", 3));
    std::string ansi = "kept";
    EXPECT_FALSE(Vorn::WideToAnsi(L"\u20AC", ansi));  // the euro sign is not in ASCII
    EXPECT_EQ(ansi, "kept");
    EXPECT_EQ(Vorn::Utf8ToAnsi("\xE2\x82\xAC"), "");

    // Empty input is a success and clears the output, whereas a failure would leave "kept" in it.
    std::string utf8 = "kept";
    EXPECT_TRUE(Vorn::AnsiToUtf8("", utf8));
    EXPECT_EQ(utf8, "");
}

TEST(TextConversionTest, WideBuffersAreZeroFilled) {
    auto buffer = Vorn::MakeWideBuffer(8);
    ASSERT_NE(buffer, nullptr);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(buffer[i], L'\0');
    }
    // A size of zero still gives one readable zero element; only a negative size gives null.
    auto empty = Vorn::MakeWideBuffer(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], L'\0');
    EXPECT_EQ(Vorn::MakeWideBuffer(-1), nullptr);
}

TEST(ByteOrderTest, SwapsReverseTheBytes) {
    // Being inside static_assert, this also requires the swap to be usable at compile time.
    static_assert(Vorn::ByteSwap16(0x1234) == 0x3412);
    EXPECT_EQ(Vorn::ByteSwap16(0xFF00), 0x00FF);
    EXPECT_EQ(Vorn::ByteSwap32(0x12345678u), 0x78563412u);
    EXPECT_EQ(Vorn::ByteSwap32(0x80000001u), 0x01000080u);
}

}  // namespace
