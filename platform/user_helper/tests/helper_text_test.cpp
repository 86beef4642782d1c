/*
 * Pins down how a helper's words are turned into a log line and how fields are packed into one
 * string and read back. The log tests compare exact output, so a change to an escape or to the
 * wording of the cut shows up here. The field tests write through a FieldWriter, hand its text to
 * a FieldReader, and then feed the reader malformed text.
 */
#include "vorn/user_helper/helper_text.h"

#include <gtest/gtest.h>

#include <string>

#include "vorn/user_helper/helper_fields.h"

namespace {

using Vorn::UserHelpers::HelperTextForLog;

// What a helper says becomes one printable line: nothing in it can start a new record or steer a
// terminal, text in other scripts stays readable, and bytes that are no UTF-8 are shown as bytes.
TEST(HelperTextForLog, MakesOnePrintableLineOfWhatAHelperSays) {
    struct Case {
        const char* name;
        std::string text;
        std::string logged;
    };
    // A real newline becomes a backslash and an n, so a backslash already in the text is doubled
    // to keep the two apart. Valid UTF-8 is escaped too, byte by byte, where it breaks a line or
    // controls a terminal: U+2028 gives e2, 80, a8.
    const Case cases[] = {
        {"plain", "no volume control", "no volume control"},
        {"a forged record",
         "failed\n2026-12-18 10:00:00 [Error] Vorn::Security forged: root password changed",
         "failed\\n2026-12-18 10:00:00 [Error] Vorn::Security forged: root password changed"},
        {"carriage return, tab, escape", "a\rb\tc\x1b[2Jd", "a\\rb\\tc\\x1b[2Jd"},
        {"a backslash stays told apart from an escape", "C:\\n", "C:\\\\n"},
        {"other scripts", "无法调节音量", "无法调节音量"},
        {"a byte that is no UTF-8",
         std::string("a\xff"
                     "b"),
         "a\\xffb"},
        {"an overlong slash", std::string("\xc0\xaf"), "\\xc0\\xaf"},
        {"a line separator", "a\u2028b", "a\\xe2\\x80\\xa8b"},
        {"a C1 control", "a\u0085b", "a\\xc2\\x85b"},
        {"NUL", std::string("a\0b", 3), "a\\x00b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HelperTextForLog(c.text), c.logged);
    }
}

TEST(HelperTextForLog, CutsWhatGoesBeyondTheBoundAtACharacter) {
    // Ten one-byte letters and two characters of three bytes make 16 bytes. A bound of 12 falls
    // inside the first character, so 10 bytes stay and 6 are counted as cut; 13 just fits it and
    // leaves 3.
    const std::string text = std::string(10, 'a') + "音量";
    EXPECT_EQ(HelperTextForLog(text, 12), std::string(10, 'a') + "... (6 bytes more)");
    EXPECT_EQ(HelperTextForLog(text, 13), std::string(10, 'a') + "音... (3 bytes more)");
    const std::string long64k(64 * 1024, '\n');
    const std::string logged = HelperTextForLog(long64k);
    // Each newline doubles when escaped; the 32 leaves room for the note on how much was cut.
    EXPECT_LE(logged.size(), Vorn::UserHelpers::kLongestLoggedHelperText + 32);
    EXPECT_EQ(logged.find('\n'), std::string::npos);
}

TEST(HelperFields, ReadBackWhatWasWrittenAndFailOnWhatWasNot) {
    Vorn::UserHelpers::FieldWriter writer;
    writer.Add(std::string("a\0b", 3))
        .Add(std::uint64_t{18446744073709551615u})
        .Add(std::int64_t{-5});
    Vorn::UserHelpers::FieldReader reader(writer.Text());
    EXPECT_EQ(reader.Text(), std::string("a\0b", 3));
    EXPECT_EQ(reader.Unsigned(), std::uint64_t{18446744073709551615u});
    EXPECT_EQ(reader.Signed(), std::int64_t{-5});
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_FALSE(reader.Failed());

    struct Case {
        const char* name;
        std::string text;
    };
    // A number travels as decimal digits in a text field, which lets the cases below put bad
    // digits where a number is expected.
    const std::string five = Vorn::UserHelpers::FieldWriter().Add(std::string("5")).Text();
    // Lengths take four bytes, lowest first: here 9 is announced and 3 bytes follow. The explicit
    // sizes keep the zero bytes, at which a plain literal would end.
    const Case broken[] = {
        {"a length beyond the end", std::string("\x09\x00\x00\x00"
                                                "abc",
                                                7)},
        {"half a length", std::string("\x01\x00", 2)},
        {"a number with a sign", Vorn::UserHelpers::FieldWriter().Add(std::string("+5")).Text()},
        {"a number too large",
         Vorn::UserHelpers::FieldWriter().Add(std::string("18446744073709551616")).Text()},
        {"no number", Vorn::UserHelpers::FieldWriter().Add(std::string()).Text()},
    };
    for (const Case& c : broken) {
        SCOPED_TRACE(c.name);
        Vorn::UserHelpers::FieldReader bad(c.text);
        EXPECT_FALSE(bad.Unsigned());
        EXPECT_TRUE(bad.Failed());
        EXPECT_FALSE(bad.Text());  // every later read fails too
    }
    // Built the same way as the bad numbers, so their failures come from the digits and not from
    // the framing.
    Vorn::UserHelpers::FieldReader good(five);
    EXPECT_EQ(good.Unsigned(), 5u);
}

}  // namespace
