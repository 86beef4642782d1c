/*
 * Checks the measuring of how deeply JSON text nests and the parsing that relies on it.
 * NestsDeeperThan looks at raw text, which need not be valid JSON, and ParseOutsideJson refuses
 * text beyond the bound with a message of its own, different from the one for malformed text. Both
 * are given very deep input, where one call per level could exhaust the stack.
 */
#include "libs/common/json_text/json_nesting.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace libs {
namespace common {
namespace json_text {
namespace {

std::string NestedArrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JsonNesting, CountsOnlyBracketsThatOpenValues) {
    struct Case {
        std::string text;
        std::size_t limit;
        bool deeper;
    };
    // The limit itself is still allowed: "[[1]]" reaches depth 2 and passes with limit 2, while
    // "[[[1]]]" does not. In the last case the closers leave the depth at 0, so the two openers
    // reach 2 and exceed 1.
    const std::vector<Case> cases = {
        {"", 0, false},
        {"1", 0, false},
        {"[]", 0, true},
        {"[[1]]", 2, false},
        {"[[[1]]]", 2, true},
        {R"({"a":{"b":[1]}})", 3, false},
        {R"({"a":{"b":[1]}})", 2, true},
        {"[[],[],[[]]]", 3, false},                 // siblings do not add up
        {R"(["[[[[{{{{"])", 1, false},              // brackets inside a string
        {R"(["\"[[[[","]]"])", 1, false},           // an escaped quote does not end the string
        {R"(["\\",[[1]]])", 2, true},               // an escaped backslash does
        {R"({"k[":{"}":[{"x":"{"}]}})", 4, false},  // names and values alike
        {"]]]][[", 1, true},                        // stray closers never go below zero
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NestsDeeperThan(c.text, c.limit), c.deeper) << c.text << " limit " << c.limit;
    }
}

TEST(JsonNesting, MeasuresHostileDepthsWithoutRecursing) {
    EXPECT_FALSE(NestsDeeperThan(NestedArrays(512), 512));
    EXPECT_TRUE(NestsDeeperThan(NestedArrays(513), 512));
    EXPECT_TRUE(NestsDeeperThan(NestedArrays(1000000), 512));
    // Objects are tested apart from arrays, since their braces are separated by keys and colons.
    std::string objects;
    for (int i = 0; i < 100000; ++i) {
        objects += R"({"a":)";
    }
    EXPECT_TRUE(NestsDeeperThan(objects + "1" + std::string(100000, '}'), 512));
}

TEST(JsonNesting, ParsesOutsideTextOnlyWithinTheBound) {
    struct Case {
        std::string text;
        std::string problem;  // empty: parsed
    };
    const std::vector<Case> cases = {
        {R"({"a":[1,{"b":null}]})", ""},
        {NestedArrays(kDeepestNesting), ""},
        {NestedArrays(kDeepestNesting + 1), "nested deeper than 512 levels"},
        {NestedArrays(200000), "nested deeper than 512 levels"},
        {"{not json", "not JSON"},
        {"", "not JSON"},
    };
    for (const Case& c : cases) {
        // A known starting value shows that a successful parse leaves the caller's string alone.
        std::string problem = "untouched";
        const nlohmann::json value = ParseOutsideJson(c.text, problem);
        // Cutting the text to 40 characters keeps a failure readable when the case holds 400,000
        // brackets.
        EXPECT_EQ(value.is_discarded(), !c.problem.empty()) << c.text.substr(0, 40);
        EXPECT_EQ(problem, c.problem.empty() ? "untouched" : c.problem) << c.text.substr(0, 40);
    }
}

}  // namespace
}  // namespace json_text
}  // namespace common
}  // namespace libs
