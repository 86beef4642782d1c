#include "vorn/desktop/text_input.h"

#include "desktop_request.h"
#include "vorn/string/text_conversion.h"

namespace Vorn {
namespace Desktop {

namespace {

// The characters as UTF-8; values that are no characters are left out.
std::string Utf8Of(const std::u32string& characters) {
    std::wstring scalars;
    for (const char32_t c : characters) {
        if (c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF)) {
            scalars.push_back(static_cast<wchar_t>(c));
        }
    }
    return WideToUtf8(scalars);
}

}  // namespace

bool TypeText(const std::u32string& characters) {
    return AskDesktop(DesktopRequest::TypeText, UserHelpers::FieldWriter().Add(Utf8Of(characters)))
        .has_value();
}

}  // namespace Desktop
}  // namespace Vorn
