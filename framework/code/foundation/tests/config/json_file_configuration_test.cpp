/*
 * Checks how a JSON object is flattened into dotted keys holding lists of text, and how those keys
 * are built back into a document. Parse, Print and RoundTrip work on string streams, while the
 * file tests go through a real file that setters save to at once. Number, boolean and null types
 * do not survive a round trip, because values are kept as text. Bad input and unprintable values
 * raise exceptions from explicit loads and saves, whereas the path constructor and automatic
 * saving swallow them and leave the file alone.
 */
#include "vorn/config/json_file_configuration.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "config/temp_folder.h"
#include "vorn/foundation/exception.h"

namespace {

using Vorn::JsonFileConfiguration;
using Vorn::MemoryConfiguration;

MemoryConfiguration::ValueMap Parse(const std::string& text) {
    JsonFileConfiguration json;
    std::istringstream in(text);
    json.Load(in);
    return json.Snapshot();
}

std::string Print(JsonFileConfiguration& json) {
    std::ostringstream out;
    json.Save(out);
    return out.str();
}

std::string RoundTrip(const std::string& text) {
    JsonFileConfiguration json;
    std::istringstream in(text);
    json.Load(in);
    return Print(json);
}

TEST(JsonFormatTest, DocumentsBecomeDottedKeysOfText) {
    const auto keys = Parse(R"({"log":{"path":"C:/x","maxsize":100,"ratio":1.5,"neg":-3},
        "on":true,"off":false,"nothing":null,"list":["a","b"],"one":["x"],
        "noArray":[],"noObject":{},"":{"top":"t"}})");
    // Null becomes an empty text, while an empty array or object leaves no key at all. A member
    // with an empty name at the top adds no prefix, so its "top" becomes plain "top", not ".top".
    const MemoryConfiguration::ValueMap expected{{"list", {"a", "b"}},   {"log.maxsize", {"100"}},
                                                 {"log.neg", {"-3"}},    {"log.path", {"C:/x"}},
                                                 {"log.ratio", {"1.5"}}, {"nothing", {""}},
                                                 {"off", {"false"}},     {"on", {"true"}},
                                                 {"one", {"x"}},         {"top", {"t"}}};
    EXPECT_EQ(keys, expected);
}

TEST(JsonFormatTest, WritingBackTurnsEveryValueIntoStrings) {
    EXPECT_EQ(RoundTrip(R"({"log":{"maxsize":100,"path":"p"}})"),
              R"({"log":{"maxsize":"100","path":"p"}})");
    // A list of one cannot be told from a single value once loaded, so ["x"] is written back as
    // "x".
    EXPECT_EQ(RoundTrip(R"({"list":["a","b"],"one":["x"],"flag":true,"none":null})"),
              R"({"flag":"true","list":["a","b"],"none":"","one":"x"})");
    // Neither member gives a key, and a store without keys prints as null rather than {}.
    EXPECT_EQ(RoundTrip(R"({"empty":{},"arr":[]})"), "null");
    EXPECT_EQ(RoundTrip(R"({"text":"Grüße \"quoted\""})"), R"({"text":"Grüße \"quoted\""})");
}

TEST(JsonFormatTest, OnlyLeafKeysAreWritten) {
    JsonFileConfiguration json;
    json.SetRaw("a", "dropped: a has keys below it");
    json.SetRaw("a.b", "kept");
    // An empty list leaves no trace in the output, not even an empty array.
    json.SetRawList("a.c", {});
    EXPECT_EQ(Print(json), R"({"a":{"b":"kept"}})");
}

// Member names may be empty; the keys they give ("a..b") must still write back, not loop.
TEST(JsonFormatTest, EmptyMemberNamesRoundTrip) {
    // Below another member an empty name does keep its place, unlike at the top of the document.
    EXPECT_EQ(Parse(R"({"a":{"":{"b":"x"}}})").count("a..b"), 1u);
    EXPECT_EQ(RoundTrip(R"({"a":{"":{"b":"x"}}})"), R"({"a":{"":{"b":"x"}}})");
    EXPECT_EQ(RoundTrip(R"({"a":{"":"v"}})"), R"({"a":{"":"v"}})");
}

TEST(JsonFormatTest, DocumentsThatAreNoObjectGiveNothing) {
    // These are all valid JSON, so they load without an exception, but only an object can supply
    // keys.
    for (const char* text : {"[1,2]", "\"text\"", "42", "null", "true"}) {
        EXPECT_TRUE(Parse(text).empty()) << text;
    }
}

TEST(JsonFormatTest, TextThatIsNoSingleDocumentIsASyntaxError) {
    for (const char* text : {R"({"a":"1"} x)", R"({"a":"1",})", "{\"a\":1 // note\n}", "", "{"}) {
        try {
            Parse(text);
            ADD_FAILURE() << "no exception for " << text;
        } catch (const Vorn::SyntaxException& e) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test and the rest of the parser's message may vary.
            EXPECT_EQ(e.Message().rfind("json can't parse:[json.exception.parse_error", 0), 0u)
                << e.Message();
        }
    }
}

TEST(JsonFormatTest, DeepNestingIsRefusedNotFatal) {
    const int depth = 100000;
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += "{\"a\":";
    }
    // The text is well formed, with as many closing as opening braces, so its depth is the only
    // reason to refuse it. The refusal must come as an exception, not as an exhausted stack.
    text += "1" + std::string(depth, '}');
    EXPECT_THROW(Parse(text), Vorn::SyntaxException);

    std::string fine = "{\"a\":{\"b\":{\"c\":1}}}";
    EXPECT_EQ(Parse(fine).count("a.b.c"), 1u);
}

TEST(JsonFormatTest, ArrayElementsOfAnotherTypeStopTheLoadAfterEarlierKeys) {
    // An array may hold only strings. In ["x",{}] the first element is fine, yet "b" must not
    // appear with a partial list. A failed load is not rolled back: "a" stays, and "c" is not
    // reached.
    for (const char* bad : {"[1]", "[\"x\",{}]", "[null]", "[[\"x\"]]", "[true]"}) {
        JsonFileConfiguration json;
        std::istringstream in(std::string(R"({"a":"before","b":)") + bad + R"(,"c":"after"})");
        EXPECT_THROW(json.Load(in), std::exception) << bad;
        EXPECT_TRUE(json.Has("a")) << bad;
        EXPECT_FALSE(json.Has("b")) << bad;
        EXPECT_FALSE(json.Has("c")) << bad;
    }
}

class JsonFileTest : public ::testing::Test {
protected:
    TempFolder folder;
};

TEST_F(JsonFileTest, ChangesAreSavedAndAnEmptyFileBecomesNull) {
    const std::string path = folder.Path("app.json");
    WriteText(path, "");
    JsonFileConfiguration json(path);
    // Empty text from a stream is a syntax error, but an empty file counts as an empty store and
    // is written anew at once.
    EXPECT_EQ(ReadText(path), "null");
    json.SetInt("log.level", 2);
    EXPECT_EQ(ReadText(path), R"({"log":{"level":"2"}})");
    JsonFileConfiguration reloaded(path);
    EXPECT_EQ(reloaded.GetInt("log.level"), 2);
}

// A syntax error in the user's file must not let the next change replace it with one key.
TEST_F(JsonFileTest, AFileThatDoesNotParseIsKept) {
    const std::string path = folder.Path("app.json");
    const std::string broken = R"({"keep":"me",})";
    WriteText(path, broken);
    // The constructor records the syntax error instead of throwing, and that record keeps
    // automatic saving away from the file.
    JsonFileConfiguration json(path);
    EXPECT_NE(json.LoadError().find("Syntax error: json can't parse:"), std::string::npos);
    json.SetString("new", "value");
    EXPECT_EQ(json.GetString("new"), "value");
    EXPECT_EQ(ReadText(path), broken);
}

// The text is printed before the file is touched: a value that cannot be printed leaves the
// old file whole.
TEST_F(JsonFileTest, InvalidUtf8FailsTheSaveAndKeepsTheFile) {
    const std::string path = folder.Path("app.json");
    JsonFileConfiguration json(path, true);
    json.SetString("ok", "1");
    const std::string saved = ReadText(path);
    EXPECT_EQ(saved, R"({"ok":"1"})");

    // The bytes 0xff and 0xfe cannot occur in UTF-8. The automatic save this triggers fails
    // quietly; only the explicit save below reports the error.
    json.SetString("bad", "\xff\xfe");
    EXPECT_EQ(ReadText(path), saved);
    EXPECT_THROW(json.Save(std::string()), std::exception);
    EXPECT_EQ(ReadText(path), saved);
    EXPECT_EQ(folder.EntryCount(), 1u);
}

}  // namespace
