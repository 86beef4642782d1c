/*
 * Checks how ParseRequestId reads the requestId inside an answer's data object, and that other
 * shapes, broken JSON and too deep nesting give no id at all.
 */
#include <gtest/gtest.h>

#include "speech/request_id.h"

namespace libs::voice::speech {
namespace {

TEST(RequestId, TakesNumbersAndBooleansOnly) {
    struct Case {
        const char* body;
        std::optional<std::int32_t> id;
    };
    // Fractions are cut towards zero: 12.9 gives 12 and -3.7 gives -3. 2147483648 is one above the
    // 32-bit range and is refused, not wrapped. The smallest value is written as a subtraction
    // because 2147483648 itself does not fit a 32-bit int.
    const Case cases[] = {
        {R"({"data":{"requestId":12}})", 12},
        {R"({"data":{"requestId":12.9}})", 12},
        {R"({"data":{"requestId":-3.7}})", -3},
        {R"({"data":{"requestId":2147483647}})", 2147483647},
        {R"({"data":{"requestId":-2147483648}})", -2147483647 - 1},
        {R"({"data":{"requestId":true},"code":"0"})", 1},
        {R"({"data":{"requestId":false}})", 0},
        {R"({"data":{"requestId":"12"}})", std::nullopt},
        {R"({"data":{"requestId":null}})", std::nullopt},
        {R"({"data":{"requestId":[1]}})", std::nullopt},
        {R"({"data":{"requestId":2147483648}})", std::nullopt},
        {R"({"data":{"requestId":1e300}})", std::nullopt},
        {R"({"data":{}})", std::nullopt},
        {R"({"data":"x"})", std::nullopt},
        {R"({"requestId":5})", std::nullopt},
        {R"([1,2])", std::nullopt},
        {R"({"data":{"requestId":5})", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseRequestId(c.body), c.id) << c.body;
    }
    // An answer nested deeper than any real one is refused before it is parsed.
    const auto withMember = [](std::size_t depth) {
        return R"({"data":{"requestId":5},"more":)" + std::string(depth, '[') +
               std::string(depth, ']') + "}";
    };
    // The outer object adds a level, so 501 levels pass and 601 do not. The id before the deep
    // member is valid, so the depth alone causes the refusal.
    EXPECT_EQ(ParseRequestId(withMember(500)), 5);
    EXPECT_EQ(ParseRequestId(withMember(600)), std::nullopt);
    EXPECT_EQ(ParseRequestId(withMember(200000)), std::nullopt);
}

}  // namespace
}  // namespace libs::voice::speech
