/*
 * Measures how deep a JSON text nests in one pass, with a depth counter and two flags that follow
 * strings.
 */
#include "common/json_nesting.h"

namespace app {
namespace common {

bool JsonNestsDeeperThan(const std::string& text, std::size_t limit) {
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // The character after a backslash is skipped whatever it is, so an escaped quote does
            // not end the string.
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
                // With a limit of 2, "[[1],[2]]" passes and "[[[" stops at its third bracket.
                if (++depth > limit) {
                    return true;
                }
                break;
            case ']':
            case '}':
                // An unmatched closing bracket would otherwise wrap the unsigned counter to its
                // largest value.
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

}  // namespace common
}  // namespace app
