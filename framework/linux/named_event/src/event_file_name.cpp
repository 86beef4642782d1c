#include <cstdint>
#include <cstdio>

#include "vorn/named_event/named_event.h"

namespace Vorn::Platform {
namespace {

constexpr std::size_t kLongestEncodedName = 160;

bool KeptAsIs(unsigned char c, bool first) {
    if (c == '.' && first) {
        return false;  // a leading dot would hide the file among our own temporary files
    }
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

std::uint64_t Fnv1a(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    return hash;
}

}  // namespace

// Percent-encodes every byte outside [A-Za-z0-9._-]; a name too long for a file name keeps its
// beginning and gets a hash of the whole name.
std::string NamedEvent::FileNameFor(const std::string& name) {
    std::string encoded;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (KeptAsIs(c, i == 0)) {
            encoded += static_cast<char>(c);
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            encoded += escape;
        }
    }
    if (encoded.empty() || encoded.size() > kLongestEncodedName) {
        char hash[24];
        std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(Fnv1a(name)));
        encoded = encoded.substr(0, kLongestEncodedName - 17) + hash;
    }
    return encoded;
}

}  // namespace Vorn::Platform
