/*
 * Checks how configuration values are converted, expanded, listed and removed, using an in-memory
 * configuration. Most tests store a text under a key, read it back through a typed or raw getter
 * and compare the result or the exception's message. Tables of cases reuse one key, each row
 * overwriting the last, and print the input text on failure.
 */
#include "vorn/config/configuration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vorn/config/memory_configuration.h"
#include "vorn/foundation/exception.h"

namespace {

using Vorn::MemoryConfiguration;

// The typed operations live in the base; a memory configuration supplies the primitives.
class ConfigurationTest : public ::testing::Test {
protected:
    // Built anew for each test, so keys set in one test are not seen by another.
    MemoryConfiguration config;
};

// One row of the number table. The reader turns its result into text, so that int, unsigned,
// 64-bit and double reads fit in the same table.
struct NumberCase {
    const char* text;
    std::function<std::string(const MemoryConfiguration&)> read;
    const char* expected;
};

// std::to_string prints a double with six decimals, hence "25.000000" for 2.5e1.
std::string AsText(double value) {
    return std::to_string(value);
}

// Leading space is skipped and reading stops at the first character that does not fit: "12abc"
// gives 12, and "0x10" read as a double gives 0 because it stops at the x. A negative text read as
// unsigned wraps round, so "-1" becomes the type's largest value.
TEST_F(ConfigurationTest, NumbersReadTheLaxStreamWay) {
    const NumberCase cases[] = {
        {"0x1F", [](auto& c) { return std::to_string(c.GetInt("v")); }, "31"},
        {"0X1f", [](auto& c) { return std::to_string(c.GetInt("v")); }, "31"},
        {" 42", [](auto& c) { return std::to_string(c.GetInt("v")); }, "42"},
        {"12abc", [](auto& c) { return std::to_string(c.GetInt("v")); }, "12"},
        {"-7", [](auto& c) { return std::to_string(c.GetInt("v")); }, "-7"},
        {"-1", [](auto& c) { return std::to_string(c.GetUInt("v")); }, "4294967295"},
        {"-1", [](auto& c) { return std::to_string(c.GetUInt64("v")); }, "18446744073709551615"},
        {"9223372036854775807", [](auto& c) { return std::to_string(c.GetInt64("v")); },
         "9223372036854775807"},
        {"0x10", [](auto& c) { return AsText(c.GetDouble("v")); }, "0.000000"},
        {"2.5e1", [](auto& c) { return AsText(c.GetDouble("v")); }, "25.000000"},
    };
    for (const auto& item : cases) {
        config.SetString("v", item.text);
        EXPECT_EQ(item.read(config), item.expected) << item.text;
    }
}

// The integer limits are tested one step outside the range: 2147483648 is one above the largest
// int, -2147483649 one below the smallest, and 4294967296 is 2^32. Out-of-range text must throw,
// not be clamped or wrapped.
TEST_F(ConfigurationTest, TextThatIsNoNumberOrTooBigIsASyntaxError) {
    const std::pair<const char*, std::function<void(const MemoryConfiguration&)>> cases[] = {
        {"abc", [](auto& c) { c.GetInt("v"); }},
        {"", [](auto& c) { c.GetInt("v"); }},
        {"2147483648", [](auto& c) { c.GetInt("v"); }},
        {"-2147483649", [](auto& c) { c.GetInt("v"); }},
        {"4294967296", [](auto& c) { c.GetUInt("v"); }},
        {"9223372036854775808", [](auto& c) { c.GetInt64("v"); }},
        {"18446744073709551616", [](auto& c) { c.GetUInt64("v"); }},
        {"1e999", [](auto& c) { c.GetDouble("v"); }},
        {"x1", [](auto& c) { c.GetDouble("v"); }},
    };
    for (const auto& item : cases) {
        config.SetString("v", item.first);
        try {
            item.second(config);
            // Records the failure without leaving the test, so the remaining rows still run.
            ADD_FAILURE() << "no exception for " << item.first;
        } catch (const Vorn::SyntaxException& e) {
            const std::string text = item.first;
            // The colon and the text are left out when the text is empty.
            EXPECT_EQ(e.Message(), text.empty() ? "Not a number" : "Not a number: " + text);
        }
    }
}

// A run of digits is true unless its value is zero, so "2" and "007" are true.
TEST_F(ConfigurationTest, BooleansAcceptDigitsAndWordsInAnyCase) {
    const std::pair<const char*, bool> cases[] = {
        {"Yes", true}, {"ON", true},  {"True", true}, {"OFF", false},   {"no", false},
        {"2", true},   {"007", true}, {"0", false},   {"false", false},
    };
    for (const auto& item : cases) {
        config.SetString("v", item.first);
        EXPECT_EQ(config.GetBool("v"), item.second) << item.first;
    }
}

// The empty text and digit runs beyond int are reported as framework errors, like every other
// text that is not a boolean, so callers need catch only framework exceptions.
TEST_F(ConfigurationTest, TextThatIsNoBooleanIsASyntaxErrorAlsoForEmptyAndHugeDigits) {
    // Booleans are read more strictly than numbers: a leading space, a sign or a decimal point is
    // refused, although " 42" and "-7" are accepted as ints.
    for (const char* text : {"1.0", " yes", "-1", "maybe", "", "99999999999"}) {
        config.SetString("v", text);
        try {
            config.GetBool("v");
            ADD_FAILURE() << "no exception for '" << text << "'";
        } catch (const Vorn::SyntaxException& e) {
            const std::string expected = *text == '\0'
                                             ? "Cannot convert to boolean"
                                             : std::string("Cannot convert to boolean: ") + text;
            EXPECT_EQ(e.Message(), expected);
        }
    }
}

TEST_F(ConfigurationTest, MissingKeyThrowsNotFoundWithTheKey) {
    try {
        config.GetString("log.path");
        FAIL() << "no exception";
    } catch (const Vorn::NotFoundException& e) {
        // The message is the bare key, with no words around it.
        EXPECT_EQ(e.Message(), "log.path");
    }
    EXPECT_THROW(config.GetRawString("log.path"), Vorn::NotFoundException);
    EXPECT_THROW(config.GetBool("log.path"), Vorn::NotFoundException);
}

// The four keys fail in different ways: no entry, text of the wrong kind, a reference to itself
// and empty text. The default form must cover them all, the circular reference included.
TEST_F(ConfigurationTest, DefaultFormsGiveTheDefaultForEveryFailure) {
    config.SetString("abc", "abc");
    config.SetString("self", "${self}");
    config.SetString("empty", "");
    config.SetString("huge", "99999999999");
    for (const char* key : {"missing", "abc", "self", "empty"}) {
        EXPECT_EQ(config.GetInt(key, 5), 5) << key;
        EXPECT_EQ(config.GetUInt(key, 5u), 5u) << key;
        EXPECT_EQ(config.GetInt64(key, std::int64_t{5}), 5) << key;
        EXPECT_EQ(config.GetUInt64(key, std::uint64_t{5}), 5u) << key;
        EXPECT_EQ(config.GetDouble(key, 5.5), 5.5) << key;
        // Both defaults are tried, so a getter that returned a fixed value would fail one of the
        // two checks.
        EXPECT_TRUE(config.GetBool(key, true)) << key;
        EXPECT_FALSE(config.GetBool(key, false)) << key;
    }
    // Kept out of the loop because 99999999999 is too big for int but fits in 64 bits and in a
    // double, where it is a valid number.
    EXPECT_TRUE(config.GetBool("huge", true));
    EXPECT_FALSE(config.GetBool("huge", false));
    EXPECT_EQ(config.GetString("self", "d"), "d");
    EXPECT_EQ(config.GetString("missing", "d"), "d");
    // A raw read does not follow references, so the self-reference is no failure here and the
    // stored text wins over the default.
    EXPECT_EQ(config.GetRawString("self", "d"), "${self}");
    EXPECT_EQ(config.GetRawString("missing", "d"), "d");
}

// Each element is expanded first and converted afterwards: "${base}" becomes "7" and then 7. One
// element that cannot be converted makes the whole read throw.
TEST_F(ConfigurationTest, ListReadsConvertEachValueAndTreatMissingAsEmpty) {
    EXPECT_TRUE(config.GetIntList("missing").empty());
    config.SetString("base", "7");
    config.SetStringList("n", {"1", "0x10", "${base}"});
    EXPECT_EQ(config.GetIntList("n"), (std::vector<int>{1, 16, 7}));
    EXPECT_EQ(config.GetStringList("n"), (std::vector<std::string>{"1", "0x10", "7"}));
    config.SetStringList("b", {"yes", "0", "on"});
    EXPECT_EQ(config.GetBoolList("b"), (std::vector<bool>{true, false, true}));

    config.SetStringList("bad", {"1", "x"});
    try {
        config.GetIntList("bad");
        FAIL() << "no exception";
    } catch (const Vorn::SyntaxException& e) {
        // Names only the element that failed, not the key or the whole list.
        EXPECT_EQ(e.Message(), "Not a number: x");
    }
}

// A single boolean is stored as "yes" or "no", but as a list element it is "1" or "0". Doubles are
// stored with six decimals, so further digits are lost: 0.1234567 is kept as "0.123457".
TEST_F(ConfigurationTest, SettersWriteTheirFixedTexts) {
    config.SetBool("b", true);
    EXPECT_EQ(config.GetRawString("b"), "yes");
    config.SetBool("b", false);
    EXPECT_EQ(config.GetRawString("b"), "no");
    config.SetDouble("d", 2.0);
    EXPECT_EQ(config.GetRawString("d"), "2.000000");
    config.SetDouble("d", 0.1234567);
    EXPECT_EQ(config.GetRawString("d"), "0.123457");
    config.SetInt("i", -12);
    EXPECT_EQ(config.GetRawString("i"), "-12");
    config.SetUInt64("u", 18446744073709551615u);
    EXPECT_EQ(config.GetRawString("u"), "18446744073709551615");

    // Each Add appends to the same key, and values of different types can share a list because it
    // holds texts.
    config.AddBool("flags", true);
    config.AddBool("flags", false);
    config.AddDouble("flags", 1.5);
    std::vector<std::string> raw;
    ASSERT_TRUE(config.GetRawList("flags", raw));
    EXPECT_EQ(raw, (std::vector<std::string>{"1", "0", "1.500000"}));

    config.SetBoolList("bl", {true, false});
    config.SetInt64List("il", {-1, 3});
    // The vector still holds the three flags from above; the read must replace them, not append to
    // them.
    ASSERT_TRUE(config.GetRawList("bl", raw));
    EXPECT_EQ(raw, (std::vector<std::string>{"1", "0"}));
    ASSERT_TRUE(config.GetRawList("il", raw));
    EXPECT_EQ(raw, (std::vector<std::string>{"-1", "3"}));
}

// A reference without its closing brace runs to the end of the text: "x${a" gives "xA", while an
// unknown name comes back with the brace added, as "x${nope}". A dollar sign that opens no
// reference stays as it is.
TEST_F(ConfigurationTest, ExpandResolvesReferencesAndLeavesTheRestAlone) {
    config.SetString("a", "A");
    config.SetString("b", "${a}-${a}");
    // A name ends at the first closing brace, so "${a${b}}" looks up this odd key and leaves the
    // last brace behind as text.
    config.SetString("a${b", "odd");
    const std::pair<const char*, const char*> cases[] = {
        {"cost $5", "cost $5"}, {"${missing}", "${missing}"},
        {"x${a", "xA"},         {"x${nope", "x${nope}"},
        {"$${a}", "$A"},        {"end$", "end$"},
        {"${b}!", "A-A!"},      {"${a${b}}", "odd}"},
        {"${}", "${}"},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(config.Expand(item.first), item.second) << item.first;
    }
}

TEST_F(ConfigurationTest, ReferencesNestNineDeepAndNoDeeper) {
    // k0 -> k1 -> ... -> k9 holds nine references; k0 -> ... -> k10 holds ten.
    for (int i = 0; i < 10; ++i) {
        config.SetString("k" + std::to_string(i), "${k" + std::to_string(i + 1) + "}");
    }
    config.SetString("k10", "end");
    // From k1 the references in k1 to k9 are followed, which is nine; starting at k0 adds the
    // tenth and must throw.
    EXPECT_EQ(config.GetString("k1"), "end");
    try {
        config.GetString("k0");
        FAIL() << "no exception";
    } catch (const Vorn::CircularReferenceException& e) {
        EXPECT_EQ(e.Message(), "Too many property references encountered");
    }
    config.SetString("self", "${self}");
    EXPECT_THROW(config.GetString("self"), Vorn::CircularReferenceException);
    // A typed read without a default lets the circular reference through as it is, not as a syntax
    // error.
    EXPECT_THROW(config.GetInt("self"), Vorn::CircularReferenceException);
    EXPECT_EQ(config.GetRawString("self"), "${self}");
}

TEST_F(ConfigurationTest, KeysReplacesTheListAndRemoveTakesTheSubtree) {
    config.SetString("log.path", "p");
    config.SetString("log.size", "1");
    config.SetString("app", "x");
    // The old entry shows that Keys clears the vector before filling it.
    std::vector<std::string> names{"stale"};
    config.Keys("log", names);
    EXPECT_EQ(names, (std::vector<std::string>{"path", "size"}));
    config.Keys(names);
    // Only the first part of each key is listed, and once: "log" has two children and no value of
    // its own. "app" comes first although it was set last.
    EXPECT_EQ(names, (std::vector<std::string>{"app", "log"}));

    config.Remove("log");
    EXPECT_FALSE(config.Has("log.path"));
    EXPECT_TRUE(config.Has("app"));
}

}  // namespace
