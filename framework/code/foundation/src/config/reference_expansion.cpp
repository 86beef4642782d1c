/*
 * Replaces "${name}" references in a text with the raw values a configuration gives for those
 * names. The text is scanned from left to right, each found value is expanded recursively before
 * being appended, and the level passed down bounds the recursion.
 */
#include "config/reference_expansion.h"

#include <utility>

#include "vorn/config/configuration.h"
#include "vorn/foundation/exception.h"

namespace Vorn {

namespace {
constexpr int kDeepestLevel = 10;
}

std::string ExpandReferences(const Configuration& config, std::string text, int level) {
    // A value that refers to itself starts at level 1 and is refused on entering level 11, so a
    // cycle ends in an exception instead of endless recursion.
    if (level > kDeepestLevel) {
        VORN_THROW(CircularReferenceException, "Too many property references encountered");
    }
    std::size_t dollar = text.find('$');
    if (dollar == std::string::npos) {
        return text;  // moved out, not copied
    }
    std::string expanded;
    expanded.reserve(text.size());
    std::size_t position = 0;
    while (dollar != std::string::npos) {
        expanded.append(text, position, dollar - position);
        const bool opensReference = dollar + 1 < text.size() && text[dollar + 1] == '{';
        // A "$" without a brace after it is ordinary text. In "$${n}" the first "$" is copied and
        // the second opens the reference.
        if (!opensReference) {
            expanded += '$';
            position = dollar + 1;
        } else {
            // The name runs to the next "}" or, unterminated, to the end of the text.
            const std::size_t nameStart = dollar + 2;
            // The first "}" ends the name, so references do not nest inside names: "${a${b}}"
            // looks up "a${b".
            const std::size_t close = text.find('}', nameStart);
            const std::size_t nameEnd = close == std::string::npos ? text.size() : close;
            const std::string name = text.substr(nameStart, nameEnd - nameStart);
            std::string raw;
            if (config.GetRaw(name, raw)) {
                expanded += ExpandReferences(config, std::move(raw), level + 1);
            } else {
                expanded += "${";
                expanded += name;
                expanded += '}';
            }
            position = close == std::string::npos ? text.size() : close + 1;
        }
        dollar = text.find('$', position);
    }
    expanded.append(text, position, std::string::npos);
    return expanded;
}

}  // namespace Vorn
