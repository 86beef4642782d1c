/*
 * Packs texts and numbers into one string as length-prefixed fields and reads them back in the
 * order they were added. Numbers travel as decimal text, so their readers parse what Text returns.
 * Once a read fails, failed_ makes each later one fail too.
 */
#include "vorn/user_helper/helper_fields.h"

#include <cerrno>
#include <cstdlib>

#include "length_prefix.h"

namespace Vorn {
namespace UserHelpers {

FieldWriter& FieldWriter::Add(const std::string& field) {
    AppendLengthPrefix(text_, field.size());
    text_ += field;
    return *this;
}

FieldWriter& FieldWriter::Add(std::uint64_t number) {
    return Add(std::to_string(number));
}

FieldWriter& FieldWriter::Add(std::int64_t number) {
    return Add(std::to_string(number));
}

std::optional<std::string> FieldReader::Text() {
    if (failed_ || text_.size() - offset_ < kLengthPrefixSize) {
        failed_ = true;
        return std::nullopt;
    }
    const std::size_t size = ReadLengthPrefix(text_.data() + offset_);
    offset_ += kLengthPrefixSize;
    // With 5 bytes left, a length of 6 fails and 5 takes them all; 0 gives an empty field, not a
    // failure.
    if (text_.size() - offset_ < size) {
        failed_ = true;
        return std::nullopt;
    }
    std::string field = text_.substr(offset_, size);
    offset_ += size;
    return field;
}

std::optional<std::uint64_t> ParseDecimal(const std::string& text) {
    // Digits alone: strtoull would take a sign, blanks and a wrap-around for a number too large.
    if (text.empty() || text.size() > 20 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    // strtoull leaves errno alone on success, so a stale ERANGE would refuse a good number.
    errno = 0;
    const unsigned long long number = std::strtoull(text.c_str(), nullptr, 10);
    // Twenty digits can still be too large: 18446744073709551615 passes, 18446744073709551616 does
    // not.
    if (errno == ERANGE) {
        return std::nullopt;
    }
    return number;
}

std::optional<std::uint64_t> FieldReader::Unsigned() {
    const auto text = Text();
    const auto number = text ? ParseDecimal(*text) : std::nullopt;
    // A field that is no number fails the reader too, though Text itself succeeded.
    failed_ = failed_ || !number;
    return number;
}

std::optional<std::int64_t> FieldReader::Signed() {
    const auto text = Text();
    // Where the digits must start: 1 for "-5", 0 for "5". A lone "-" has size 1 and is refused
    // below.
    const std::size_t digits = text && !text->empty() && (*text)[0] == '-' ? 1 : 0;
    if (!text || text->size() == digits || text->size() > 20 ||
        text->find_first_not_of("0123456789", digits) != std::string::npos) {
        failed_ = true;
        return std::nullopt;
    }
    errno = 0;
    const long long number = std::strtoll(text->c_str(), nullptr, 10);
    if (errno == ERANGE) {
        failed_ = true;
        return std::nullopt;
    }
    return number;
}

}  // namespace UserHelpers
}  // namespace Vorn
