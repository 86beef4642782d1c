#include "system/impl/environment_references.h"

#include <optional>

#include "vorn/system/environment.h"

namespace Vorn {
namespace {

// The process environment as the framework reads it: names without regard to letter case, and
// the Windows variables derived from their Linux counterparts.
std::optional<std::string> LookUp(const std::string& name) {
    if (!Environment::HasEnv(name)) {
        return std::nullopt;
    }
    return Environment::GetEnv(name, std::string());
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
