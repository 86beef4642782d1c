/*
 * Keeps deeply nested text away from the JSON parser: one pass over the characters counts open
 * brackets, and parsing starts only if the limit holds.
 */
#include "libs/common/json_text/json_nesting.h"

#include <nlohmann/json.hpp>

namespace libs {
namespace common {
namespace json_text {

// Brackets inside strings are not counted, and an escaped quote does not end a string. With limit
// 2, [[1]] passes, while [[[ is refused at its third bracket.
bool NestsDeeperThan(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                if (++depth > limit) {
                    return true;
                }
                break;
            case ']':
            case '}':
                // A stray closing bracket must not wrap the unsigned depth round to a huge value.
                if (depth > 0) {
                    --depth;
                }
                break;
            default:
                break;
        }
    }
    return false;
}

nlohmann::json ParseOutsideJson(std::string_view text, std::string& problem) {
    if (NestsDeeperThan(text, kDeepestNesting)) {
        problem = "nested deeper than " + std::to_string(kDeepestNesting) + " levels";
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
    // With exceptions turned off a syntax error yields a discarded value, as the nesting refusal
    // does, so one is_discarded() test covers both.
    nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) {
        problem = "not JSON";
    }
    return value;
}

}  // namespace json_text
}  // namespace common
}  // namespace libs
