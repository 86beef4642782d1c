#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Vorn {
namespace UserHelpers {

// A number of decimal digits alone (no sign, no blank) that fits 64 bits; nothing for any other
// text.
std::optional<std::uint64_t> ParseDecimal(const std::string& text);

// The fields of a message that carries more than one text (a list of windows, of names): each
// field is a 4-byte little-endian length and that many bytes, one after the other, so that a text
// may hold any byte.
class FieldWriter {
public:
    FieldWriter& Add(const std::string& field);
    FieldWriter& Add(std::uint64_t number);
    FieldWriter& Add(std::int64_t number);
    const std::string& Text() const { return text_; }
    std::size_t Size() const { return text_.size(); }

private:
    std::string text_;
};

// Reads the fields back; every read fails once one did (a field runs past the end, a number is
// not one), so that a caller checks once, at the end.
class FieldReader {
public:
    explicit FieldReader(const std::string& text, std::size_t offset = 0)
        : text_(text), offset_(offset) {}
    std::optional<std::string> Text();
    std::optional<std::uint64_t> Unsigned();
    std::optional<std::int64_t> Signed();
    bool AtEnd() const { return failed_ || offset_ == text_.size(); }
    bool Failed() const { return failed_; }

private:
    const std::string& text_;
    std::size_t offset_;
    bool failed_ = false;
};

}  // namespace UserHelpers
}  // namespace Vorn
