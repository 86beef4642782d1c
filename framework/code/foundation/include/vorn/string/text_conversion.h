#pragma once

#include <cstdlib>
#include <memory>
#include <string>

// Conversions between the framework's text forms.
//
// Text crosses framework interfaces as UTF-8 in std::string. Wide text (std::wstring) holds one
// Unicode code point per wchar_t, which is 32 bits wide on Linux; UTF-16 code units, where a file
// format or a peer needs them, travel as std::u16string. The UTF-8 codec is strict: lone
// continuation bytes, missing or cut-off continuation bytes, overlong forms, surrogate code points
// and code points above U+10FFFF are all rejected. "ANSI" text is multibyte text in the character
// set of the calling thread's LC_CTYPE locale (the "C" locale until the program calls setlocale).
//
// Each conversion has a returning form (empty text on failure) and a bool form that leaves its
// output unchanged on failure. None of them throws for bad input.
namespace Vorn {

std::wstring Utf8ToWide(const std::string& utf8);
bool Utf8ToWide(const std::string& utf8, std::wstring& wide);

std::string WideToUtf8(const std::wstring& wide);
bool WideToUtf8(const std::wstring& wide, std::string& utf8);

// UTF-16 with surrogate pairs for code points above U+FFFF; a lone surrogate is malformed.
std::u16string Utf8ToUtf16(const std::string& utf8);
bool Utf8ToUtf16(const std::string& utf8, std::u16string& utf16);

std::string Utf16ToUtf8(const std::u16string& utf16);
bool Utf16ToUtf8(const std::u16string& utf16, std::string& utf8);

bool AnsiToWide(const std::string& ansi, std::wstring& wide);
bool WideToAnsi(const std::wstring& wide, std::string& ansi);

std::string AnsiToUtf8(const std::string& ansi);
bool AnsiToUtf8(const std::string& ansi, std::string& utf8);

std::string Utf8ToAnsi(const std::string& utf8);
bool Utf8ToAnsi(const std::string& utf8, std::string& ansi);

// Frees memory that came from the C runtime's allocator.
struct CFreeDeleter {
    void operator()(void* memory) const noexcept { std::free(memory); }
};
using WideBufferPtr = std::unique_ptr<wchar_t[], CFreeDeleter>;

// count zero-filled wide characters for calls that fill a buffer; count 0 still gives a valid
// pointer. A negative count or a failed allocation gives null.
WideBufferPtr MakeWideBuffer(int count);

}  // namespace Vorn
