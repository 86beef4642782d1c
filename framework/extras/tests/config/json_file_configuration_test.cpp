/*
 * Tests how the JsonCpp configuration class maps JSON documents to dotted keys and back. The first
 * group works on streams and checks reading, the exact written text, round trips and the handling
 * of bad documents. The second uses real files in a temporary folder to check when changes reach
 * the disk. The last test loads one document into this class and the framework's own and compares
 * the keys.
 */
#include "vorn/extras/config/json_file_configuration.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "vorn/config/json_file_configuration.h"
#include "vorn/foundation/exception.h"
#include "vorn/test_support/temp_folder.h"
#include "vorn/test_support/text_file.h"

namespace Vorn {
namespace {

// This file includes both classes' headers: the name stands for the extras' class here, and the
// framework's is named by its inline namespace.
using JsonFileConfiguration = JsonCpp::JsonFileConfiguration;
using Values = std::vector<std::string>;

Values RawList(const Configuration& config, const std::string& key) {
    Values values;
    // A missing key fails the test but does not end it; the caller then compares an empty list.
    EXPECT_TRUE(config.GetRawList(key, values)) << key;
    return values;
}

std::string Print(JsonFileConfiguration& config) {
    std::ostringstream out;
    config.Save(out);
    return out.str();
}

std::string ParseError(const std::string& text) {
    JsonFileConfiguration config;
    std::istringstream in(text);
    try {
        config.Load(in);
    } catch (const SyntaxException& error) {
        return error.Message();
    }
    // Returned when no error came. It lacks the prefix the caller looks for, so a broken document
    // that loads fails the test.
    return "parsed";
}

TEST(JsonCppFormatTest, NestedMembersBecomeDottedKeysAsJsoncppPrintsThem) {
    std::istringstream in(
        R"({"a": {"b": 1, "c": [true, "x", 2.5]}, "d": null, "e": [], "f": {"g": false}})");
    JsonFileConfiguration config(in);
    // A single value reads as a list of one, and numbers and booleans become their text.
    EXPECT_EQ(RawList(config, "a.b"), Values{"1"});
    EXPECT_EQ(RawList(config, "a.c"), (Values{"true", "x", "2.5"}));
    // The difference between null and an empty array matters: null leaves a key with one empty
    // text, while the array leaves no key at all.
    EXPECT_EQ(RawList(config, "d"), Values{""});
    EXPECT_FALSE(config.Has("e"));
    EXPECT_EQ(config.GetString("f.g"), "false");
}

TEST(JsonCppFormatTest, WritesNestedObjectsWithTabsAndEveryValueAsAString) {
    std::istringstream in(R"({"n": 5, "list": ["a", "b"], "w": {"size": {"x": 1}}})");
    JsonFileConfiguration config(in);
    // "parent" gets both a value and a sub-key, which JSON cannot hold under one name.
    config.MemoryConfiguration::SetRaw("parent", "own value");
    config.MemoryConfiguration::SetRaw("parent.child", "c");
    // The members come out in name order, not in the order read: "list" stands before "n". The
    // number 5 is written as "5", and the object of "parent" takes the place of its own value.
    EXPECT_EQ(Print(config),
              "{\n\t\"list\" : [ \"a\", \"b\" ],\n\t\"n\" : \"5\",\n\t\"parent\" : \n\t{\n"
              "\t\t\"child\" : \"c\"\n\t},\n\t\"w\" : \n\t{\n\t\t\"size\" : \n\t\t{\n"
              "\t\t\t\"x\" : \"1\"\n\t\t}\n\t}\n}\n");

    std::istringstream back(Print(config));
    JsonFileConfiguration reread(back);
    EXPECT_EQ(RawList(reread, "list"), (Values{"a", "b"}));
    EXPECT_EQ(reread.GetString("w.size.x"), "1");
    std::string own;
    // "own value" was not written, so after reading back only the sub-key is left.
    EXPECT_FALSE(reread.GetRaw("parent", own));
    EXPECT_EQ(reread.GetString("parent.child"), "c");
}

TEST(JsonCppFormatTest, KeysWithEmptyPartsAndTextsOutsideAsciiSurviveARoundTrip) {
    JsonFileConfiguration config;
    config.MemoryConfiguration::SetRaw("a..b", "\xC3\xA9t\xC3\xA9");
    // Split at the dots, "a..b" is "a", an empty name and "b", while "a." is "a" and the empty
    // name. Both need the empty name, one as an object and one as a text.
    config.MemoryConfiguration::SetRaw("a.", "trailing");
    std::istringstream back(Print(config));
    JsonFileConfiguration reread(back);
    EXPECT_EQ(reread.GetString("a..b"), "\xC3\xA9t\xC3\xA9");
    EXPECT_FALSE(reread.Has("a."));  // a key with sub-keys is written as their object
    JsonFileConfiguration empty;
    EXPECT_EQ(Print(empty), "{}\n");
}

TEST(JsonCppFormatTest, BrokenDocumentsAreSyntaxErrorsWithTheReadersMessages) {
    // The 2000 open brackets check that deep nesting, too, ends in a SyntaxException.
    for (const std::string& text :
         std::vector<std::string>{"", "{", "{\"a\": }", "[1,", std::string(2000, '[')}) {
        const std::string message = ParseError(text);
        // rfind with position 0 can match only at the start, so this tests the prefix; the next
        // check asks for some detail after it.
        EXPECT_EQ(message.rfind("json can't parse:", 0), 0u) << text.substr(0, 10) << message;
        EXPECT_GT(message.size(), std::string("json can't parse:").size());
    }
}

TEST(JsonCppFormatTest, ValuesThatCannotBeStoredStopTheReadKeepingWhatCameBefore) {
    // The first two documents have no object at the top, and the third has an array inside an
    // array. The constructor must not throw for them, and "c", which follows the bad value, must
    // not be read.
    for (const char* text : {"[1, 2]", "5", R"({"a": "kept", "b": [[1]], "c": "after"})"}) {
        std::istringstream in(text);
        JsonFileConfiguration config(in);
        EXPECT_FALSE(config.Has("c")) << text;
    }
    std::istringstream in(R"({"a": "kept", "b": [{"x": 1}], "c": "after"})");
    JsonFileConfiguration config(in);
    EXPECT_EQ(config.GetString("a"), "kept");
}

class JsonCppFileTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return folder_.Path(name); }

private:
    // Each test gets its own folder, so the file names cannot clash.
    Testing::TempFolder folder_{"vorn-json"};
};

TEST_F(JsonCppFileTest, ChangesAreSavedAndReadBack) {
    const std::string path = Path("settings.json");
    {
        // Save is not called in this block: the two changes must have reached the file by the time
        // config is destroyed.
        JsonFileConfiguration config(path, true);
        config.SetString("window.size", "3");
        config.SetInt("window.count", 2);
    }
    JsonFileConfiguration reread(path, false);
    EXPECT_EQ(reread.GetString("window.size"), "3");
    EXPECT_EQ(reread.GetInt("window.count", 0), 2);
}

TEST_F(JsonCppFileTest, ABrokenFileIsKeptUntilAnExplicitSave) {
    const std::string path = Path("broken.json");
    const std::string broken = "{\"user\": {\"name\": \"x\"";  // cut off
    Testing::WriteText(path, broken);
    JsonFileConfiguration config(path, true);
    // The constructor does not throw for the broken file but keeps the message for LoadError.
    EXPECT_NE(config.LoadError().find("json can't parse:"), std::string::npos);
    config.SetString("user.name", "y");
    // The change is held in memory only, so the user's damaged file can still be rescued by hand.
    EXPECT_EQ(Testing::ReadText(path), broken);
    EXPECT_EQ(config.GetString("user.name"), "y");

    config.Save(std::string());
    JsonFileConfiguration reread(path, false);
    EXPECT_EQ(reread.GetString("user.name"), "y");
}

// The framework's class and this one side by side in one source file: the same document gives
// the same keys; only the written form differs.
TEST(JsonFileConfigurationTest, SitsBesideTheFrameworksJsonFileConfiguration) {
    // Already in the form the framework's class writes, with names in order and no spaces, so its
    // output can be compared with this text directly.
    const std::string text = R"({"names":["a","b"],"window":{"size":"3","title":"Pen"}})";
    std::istringstream in(text);
    JsonFileConfiguration ours(in);
    NlohmannJson::JsonFileConfiguration framework;
    std::istringstream again(text);
    framework.Load(again);
    for (const char* key : {"window.size", "window.title", "names"}) {
        EXPECT_EQ(RawList(ours, key), RawList(framework, key)) << key;
    }
    std::ostringstream compact;
    framework.Save(compact);
    EXPECT_EQ(compact.str(), text);
    // The tab and the spaces around the colon show the layout of this class, which the compact
    // form lacks.
    EXPECT_NE(Print(ours).find("\t\"size\" : \"3\""), std::string::npos) << Print(ours);
}

}  // namespace
}  // namespace Vorn
