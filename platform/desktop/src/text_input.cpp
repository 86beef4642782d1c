#include "vorn/desktop/text_input.h"

#include "desktop_request.h"

namespace Vorn {
namespace Desktop {

namespace {

// The characters as UTF-8; values that are no characters are left out.
std::string Utf8Of(const std::u32string& characters) {
    std::string text;
    for (const char32_t c : characters) {
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            continue;
        }
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text += static_cast<char>(0xE0 | (c >> 12));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (c >> 18));
            text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

}  // namespace

bool TypeText(const std::u32string& characters) {
    return AskDesktop(DesktopRequest::TypeText, UserHelpers::FieldWriter().Add(Utf8Of(characters)))
        .has_value();
}

}  // namespace Desktop
}  // namespace Vorn
