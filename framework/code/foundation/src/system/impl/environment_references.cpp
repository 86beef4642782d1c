#include "system/impl/environment_references.h"

#include <cstdlib>
#include <optional>

#include "vorn/string/string_util.h"

extern char** environ;

namespace Vorn {
namespace {

std::optional<std::string> LookUp(const std::string& name) {
    if (const char* exact = std::getenv(name.c_str())) {
        return std::string(exact);
    }
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string line(*entry);
        const auto equals = line.find('=');
        if (equals != std::string::npos && EqualsIgnoreCase(line.substr(0, equals), name)) {
            return line.substr(equals + 1);
        }
    }
    return std::nullopt;
}

}  // namespace

std::string ExpandEnvironmentReferences(const std::string& text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto open = text.find('%', pos);
        const auto close = open == std::string::npos ? open : text.find('%', open + 1);
        if (close == std::string::npos) {
            out.append(text, pos, std::string::npos);
            break;
        }
        out.append(text, pos, open - pos);
        const std::string name = text.substr(open + 1, close - open - 1);
        const auto value = name.empty() ? std::nullopt : LookUp(name);
        if (value) {
            out += *value;
            pos = close + 1;
        } else {
            // Not a reference: keep the first % and look again from the second.
            out += '%';
            out.append(name);
            pos = close;
        }
    }
    return out;
}

}  // namespace Vorn
