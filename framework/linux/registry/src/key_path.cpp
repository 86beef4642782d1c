/*
 * Turns registry key paths from backslash-separated text into lists of names and back, checks name
 * lengths, and maps paths to the 32-bit view.
 */
#include "vorn/registry/key_path.h"

#include <strings.h>

#include "vorn/registry/registry_error.h"
#include "vorn/registry/value.h"

namespace Vorn::Registry {
namespace {

bool SameAsciiName(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

}  // namespace

KeyPath ParseKeyPath(const std::string& text) {
    KeyPath path;
    if (text.empty()) {
        return path;
    }
    std::string body = text;
    if (body.back() == '\\') {
        body.pop_back();
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t end = body.find('\\', start);
        std::string name =
            body.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // A name that has no UTF-16 length is refused, like one that is too long.
        const auto length = Utf16Length(name);
        if (name.empty() || !length || *length > kMaxKeyNameLength) {
            throw RegistryError(ErrorKind::InvalidName, "invalid registry key name: " + text);
        }
        path.push_back(std::move(name));
        if (end == std::string::npos) {
            return path;
        }
        start = end + 1;
    }
}

std::string JoinKeyPath(const KeyPath& path) {
    std::string text;
    for (const auto& name : path) {
        if (!text.empty()) {
            text += '\\';
        }
        text += name;
    }
    return text;
}

void CheckValueName(const std::string& name) {
    const auto length = Utf16Length(name);
    if (!length || *length > kMaxValueNameLength) {
        throw RegistryError(ErrorKind::InvalidName, "invalid registry value name");
    }
}

KeyPath RedirectTo32BitView(KeyPath path) {
    // SOFTWARE\Foo becomes SOFTWARE\WOW6432Node\Foo. SOFTWARE alone stays as it is, and so does a
    // path already redirected, so a second call changes nothing.
    if (path.size() >= 2 && SameAsciiName(path[0], "SOFTWARE") &&
        !SameAsciiName(path[1], "WOW6432Node")) {
        path.insert(path.begin() + 1, "WOW6432Node");
    }
    return path;
}

}  // namespace Vorn::Registry
