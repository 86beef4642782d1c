#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Joining, repeating, splitting and replacing, for UTF-8 (std::string) and wide text
// (std::wstring). A result longer than a string can hold throws std::length_error.
namespace Vorn {

// The items in order with the separator between neighbours; an empty list gives "".
std::string Join(const std::vector<std::string>& items, const std::string& separator);
std::wstring Join(const std::vector<std::wstring>& items, const std::wstring& separator);

// The text count times; count 0 gives "".
std::string Repeat(const std::string& text, std::size_t count);

// The non-empty pieces between occurrences of the separator, in order. An empty separator
// matches nothing: the whole text is the one piece (no piece for an empty text).
std::vector<std::string> Split(const std::string& text, const std::string& separator);
std::vector<std::wstring> Split(const std::wstring& text, const std::wstring& separator);

// Every occurrence of pattern, found left to right without overlapping, replaced; inserted text
// is never searched again. An empty pattern matches nothing.
std::string ReplaceAll(const std::string& text, const std::string& pattern,
                       const std::string& replacement);
std::wstring ReplaceAll(const std::wstring& text, const std::wstring& pattern,
                        const std::wstring& replacement);

// True when suffix is empty or text ends with it.
bool EndsWith(const std::wstring& text, const std::wstring& suffix);

}  // namespace Vorn
