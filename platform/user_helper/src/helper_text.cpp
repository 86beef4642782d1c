#include "vorn/user_helper/helper_text.h"

#include <cstdint>
#include <cstdio>

namespace Vorn {
namespace UserHelpers {

namespace {

// The length of the well-formed UTF-8 character that starts at `at`, 0 when none does there.
// Overlong forms, surrogates and code points above U+10FFFF are not well formed.
std::size_t CharacterLength(const std::string& text, std::size_t at, std::uint32_t& code) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    if (lead < 0xC2 || lead > 0xF4 || at + length > text.size()) {
        return 0;
    }
    code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (byte(i) & 0x3F);
    }
    const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// Characters that would start a new line, or steer a terminal, in a log viewer.
bool Steers(std::uint32_t code) {
    return code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F) || code == 0x2028 ||
           code == 0x2029;
}

std::string Escaped(const std::string& text, std::size_t at, std::size_t length,
                    std::uint32_t code) {
    switch (code) {
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        case '\\':
            return "\\\\";
        default:
            break;
    }
    std::string escaped;
    for (std::size_t i = 0; i < length; ++i) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(text[at + i]));
        escaped += hex;
    }
    return escaped;
}

}  // namespace

std::string HelperTextForLog(const std::string& text, std::size_t longest) {
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::uint32_t code = 0;
        std::size_t length = CharacterLength(text, at, code);
        std::string piece;
        if (length == 0) {
            length = 1;  // one byte that starts no character
            piece = Escaped(text, at, 1, 0x100);
        } else if (Steers(code) || code == '\\') {
            piece = Escaped(text, at, length, code);
        } else {
            piece = text.substr(at, length);
        }
        if (line.size() + piece.size() > longest) {
            line += "... (" + std::to_string(text.size() - at) + " bytes more)";
            break;
        }
        line += piece;
        at += length;
    }
    return line;
}

}  // namespace UserHelpers
}  // namespace Vorn
