#include "vorn/string/text_conversion.h"

#include <climits>
#include <cwchar>

#include "string/utf8_codec.h"

namespace Vorn {

namespace {

// The returning form of a bool-form conversion: the output on success, empty text otherwise.
template <typename Output, typename Input>
Output ConvertOrEmpty(const Input& input, bool (*convert)(const Input&, Output&)) {
    Output output;
    if (!convert(input, output)) {
        output.clear();
    }
    return output;
}

// Runs fill on a fresh output and hands the result over only when fill succeeds, so that a
// failed conversion leaves the caller's output as it was.
template <typename Output, typename Fill>
bool ReplaceOnSuccess(Output& output, Fill fill) {
    Output converted;
    if (!fill(converted)) {
        return false;
    }
    output.swap(converted);
    return true;
}

// Hands each code point of utf8 to append; false at the first malformed sequence.
template <typename Append>
bool DecodeUtf8(const std::string& utf8, Append append) {
    std::size_t position = 0;
    while (position < utf8.size()) {
        char32_t codePoint = 0;
        if (!Utf8::DecodeNext(utf8, position, codePoint)) {
            return false;
        }
        append(codePoint);
    }
    return true;
}

}  // namespace

bool Utf8ToWide(const std::string& utf8, std::wstring& wide) {
    return ReplaceOnSuccess(wide, [&utf8](std::wstring& converted) {
        return DecodeUtf8(utf8, [&converted](char32_t codePoint) {
            converted += static_cast<wchar_t>(codePoint);
        });
    });
}

std::wstring Utf8ToWide(const std::string& utf8) {
    return ConvertOrEmpty<std::wstring, std::string>(utf8, Utf8ToWide);
}

bool WideToUtf8(const std::wstring& wide, std::string& utf8) {
    return ReplaceOnSuccess(utf8, [&wide](std::string& converted) {
        for (const wchar_t character : wide) {
            // wchar_t is signed here: a negative value becomes a huge code point and is refused.
            const auto codePoint = static_cast<char32_t>(character);
            if (!Utf8::IsScalarValue(codePoint)) {
                return false;
            }
            Utf8::Append(converted, codePoint);
        }
        return true;
    });
}

std::string WideToUtf8(const std::wstring& wide) {
    return ConvertOrEmpty<std::string, std::wstring>(wide, WideToUtf8);
}

bool Utf8ToUtf16(const std::string& utf8, std::u16string& utf16) {
    return ReplaceOnSuccess(utf16, [&utf8](std::u16string& converted) {
        return DecodeUtf8(
            utf8, [&converted](char32_t codePoint) { Utf8::AppendUtf16(converted, codePoint); });
    });
}

std::u16string Utf8ToUtf16(const std::string& utf8) {
    return ConvertOrEmpty<std::u16string, std::string>(utf8, Utf8ToUtf16);
}

bool Utf16ToUtf8(const std::u16string& utf16, std::string& utf8) {
    return ReplaceOnSuccess(utf8, [&utf16](std::string& converted) {
        std::size_t position = 0;
        while (position < utf16.size()) {
            const char32_t codePoint = Utf8::NextUtf16(utf16.data(), utf16.size(), position);
            if (!Utf8::IsScalarValue(codePoint)) {
                return false;  // a surrogate without its partner
            }
            Utf8::Append(converted, codePoint);
        }
        return true;
    });
}

std::string Utf16ToUtf8(const std::u16string& utf16) {
    return ConvertOrEmpty<std::string, std::u16string>(utf16, Utf16ToUtf8);
}

bool AnsiToWide(const std::string& ansi, std::wstring& wide) {
    return ReplaceOnSuccess(wide, [&ansi](std::wstring& converted) {
        std::mbstate_t state{};
        std::size_t position = 0;
        while (position < ansi.size()) {
            wchar_t character = 0;
            const std::size_t used =
                std::mbrtowc(&character, ansi.data() + position, ansi.size() - position, &state);
            if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
                return false;  // not a character of the locale, or cut off at the end
            }
            // 0 means an embedded NUL, which std::string may hold; keep it, step over its byte.
            position += used == 0 ? 1 : used;
            converted += character;
        }
        return true;
    });
}

bool WideToAnsi(const std::wstring& wide, std::string& ansi) {
    return ReplaceOnSuccess(ansi, [&wide](std::string& converted) {
        std::mbstate_t state{};
        char bytes[MB_LEN_MAX];
        for (const wchar_t character : wide) {
            const std::size_t length = std::wcrtomb(bytes, character, &state);
            if (length == static_cast<std::size_t>(-1)) {
                return false;
            }
            converted.append(bytes, length);
        }
        // A stateful character set may need a closing shift sequence, which wcrtomb writes
        // before a NUL.
        if (!std::mbsinit(&state)) {
            const std::size_t length = std::wcrtomb(bytes, L'\0', &state);
            if (length == static_cast<std::size_t>(-1)) {
                return false;
            }
            converted.append(bytes, length - 1);
        }
        return true;
    });
}

bool AnsiToUtf8(const std::string& ansi, std::string& utf8) {
    std::wstring wide;
    return AnsiToWide(ansi, wide) && WideToUtf8(wide, utf8);
}

std::string AnsiToUtf8(const std::string& ansi) {
    return ConvertOrEmpty<std::string, std::string>(ansi, AnsiToUtf8);
}

bool Utf8ToAnsi(const std::string& utf8, std::string& ansi) {
    std::wstring wide;
    return Utf8ToWide(utf8, wide) && WideToAnsi(wide, ansi);
}

std::string Utf8ToAnsi(const std::string& utf8) {
    return ConvertOrEmpty<std::string, std::string>(utf8, Utf8ToAnsi);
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
