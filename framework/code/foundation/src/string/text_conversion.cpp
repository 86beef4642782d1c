#include "vorn/string/text_conversion.h"

#include <climits>
#include <cwchar>

#include "string/utf8_codec.h"

namespace Vorn {

namespace {

// Runs a bool-form conversion for a returning form: the output on success, empty text otherwise.
template <typename Output, typename Input, typename Conversion>
Output ConvertOrEmpty(const Input& input, Conversion convert) {
    Output output;
    if (!convert(input, output)) {
        output.clear();
    }
    return output;
}

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

bool Utf8ToWide(const std::string& utf8, std::wstring& wide) {
    std::wstring converted;
    converted.reserve(utf8.size());
    std::size_t position = 0;
    while (position < utf8.size()) {
        char32_t codePoint = 0;
        if (!Utf8::DecodeNext(utf8, position, codePoint)) {
            return false;
        }
        converted += static_cast<wchar_t>(codePoint);
    }
    wide.swap(converted);
    return true;
}

std::wstring Utf8ToWide(const std::string& utf8) {
    return ConvertOrEmpty<std::wstring>(
        utf8, [](const std::string& in, std::wstring& out) { return Utf8ToWide(in, out); });
}

bool WideToUtf8(const std::wstring& wide, std::string& utf8) {
    std::string converted;
    converted.reserve(wide.size());
    for (const wchar_t character : wide) {
        // wchar_t is signed here: a negative value becomes a huge code point and is refused.
        const auto codePoint = static_cast<char32_t>(character);
        if (!Utf8::IsScalarValue(codePoint)) {
            return false;
        }
        Utf8::Append(converted, codePoint);
    }
    utf8.swap(converted);
    return true;
}

std::string WideToUtf8(const std::wstring& wide) {
    return ConvertOrEmpty<std::string>(
        wide, [](const std::wstring& in, std::string& out) { return WideToUtf8(in, out); });
}

bool Utf8ToUtf16(const std::string& utf8, std::u16string& utf16) {
    std::u16string converted;
    converted.reserve(utf8.size());
    std::size_t position = 0;
    while (position < utf8.size()) {
        char32_t codePoint = 0;
        if (!Utf8::DecodeNext(utf8, position, codePoint)) {
            return false;
        }
        if (codePoint < 0x10000) {
            converted += static_cast<char16_t>(codePoint);
        } else {
            const char32_t offset = codePoint - 0x10000;
            converted += static_cast<char16_t>(0xD800 + (offset >> 10));
            converted += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
        }
    }
    utf16.swap(converted);
    return true;
}

std::u16string Utf8ToUtf16(const std::string& utf8) {
    return ConvertOrEmpty<std::u16string>(
        utf8, [](const std::string& in, std::u16string& out) { return Utf8ToUtf16(in, out); });
}

bool Utf16ToUtf8(const std::u16string& utf16, std::string& utf8) {
    std::string converted;
    converted.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t codePoint = utf16[i];
        if (IsHighSurrogate(utf16[i]) && i + 1 < utf16.size() && IsLowSurrogate(utf16[i + 1])) {
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (!Utf8::IsScalarValue(codePoint)) {
            return false;  // a surrogate without its partner
        }
        Utf8::Append(converted, codePoint);
    }
    utf8.swap(converted);
    return true;
}

std::string Utf16ToUtf8(const std::u16string& utf16) {
    return ConvertOrEmpty<std::string>(
        utf16, [](const std::u16string& in, std::string& out) { return Utf16ToUtf8(in, out); });
}

bool AnsiToWide(const std::string& ansi, std::wstring& wide) {
    std::wstring converted;
    converted.reserve(ansi.size());
    std::mbstate_t state{};
    std::size_t position = 0;
    while (position < ansi.size()) {
        wchar_t character = 0;
        const std::size_t used =
            std::mbrtowc(&character, ansi.data() + position, ansi.size() - position, &state);
        if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
            return false;  // not a character of the locale, or cut off at the end
        }
        // 0 means an embedded NUL, which std::string may hold; keep it and step over its byte.
        position += used == 0 ? 1 : used;
        converted += character;
    }
    wide.swap(converted);
    return true;
}

bool WideToAnsi(const std::wstring& wide, std::string& ansi) {
    std::string converted;
    converted.reserve(wide.size());
    std::mbstate_t state{};
    char bytes[MB_LEN_MAX];
    for (const wchar_t character : wide) {
        const std::size_t length = std::wcrtomb(bytes, character, &state);
        if (length == static_cast<std::size_t>(-1)) {
            return false;
        }
        converted.append(bytes, length);
    }
    // A stateful character set may need a closing shift sequence; wcrtomb writes it before a NUL.
    if (!std::mbsinit(&state)) {
        const std::size_t length = std::wcrtomb(bytes, L'\0', &state);
        if (length == static_cast<std::size_t>(-1)) {
            return false;
        }
        converted.append(bytes, length - 1);
    }
    ansi.swap(converted);
    return true;
}

bool AnsiToUtf8(const std::string& ansi, std::string& utf8) {
    std::wstring wide;
    return AnsiToWide(ansi, wide) && WideToUtf8(wide, utf8);
}

std::string AnsiToUtf8(const std::string& ansi) {
    return ConvertOrEmpty<std::string>(
        ansi, [](const std::string& in, std::string& out) { return AnsiToUtf8(in, out); });
}

bool Utf8ToAnsi(const std::string& utf8, std::string& ansi) {
    std::wstring wide;
    return Utf8ToWide(utf8, wide) && WideToAnsi(wide, ansi);
}

std::string Utf8ToAnsi(const std::string& utf8) {
    return ConvertOrEmpty<std::string>(
        utf8, [](const std::string& in, std::string& out) { return Utf8ToAnsi(in, out); });
}

WideBufferPtr MakeWideBuffer(int count) {
    if (count < 0) {
        return WideBufferPtr();
    }
    // calloc(0) may give null; one element keeps "zero characters" a valid, empty buffer.
    const std::size_t elements = count == 0 ? 1 : static_cast<std::size_t>(count);
    return WideBufferPtr(static_cast<wchar_t*>(std::calloc(elements, sizeof(wchar_t))));
}

}  // namespace Vorn
