#include "vorn/user_helper/helper_fields.h"

#include <cerrno>
#include <cstdlib>

namespace Vorn {
namespace UserHelpers {

namespace {

constexpr std::size_t kLengthSize = 4;

}  // namespace

FieldWriter& FieldWriter::Add(const std::string& field) {
    for (std::size_t i = 0; i < kLengthSize; ++i) {
        text_.push_back(static_cast<char>((field.size() >> (8 * i)) & 0xFF));
    }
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
    if (failed_ || text_.size() - offset_ < kLengthSize) {
        failed_ = true;
        return std::nullopt;
    }
    std::size_t size = 0;
    for (std::size_t i = 0; i < kLengthSize; ++i) {
        size |= static_cast<std::size_t>(static_cast<unsigned char>(text_[offset_ + i])) << (8 * i);
    }
    offset_ += kLengthSize;
    if (text_.size() - offset_ < size) {
        failed_ = true;
        return std::nullopt;
    }
    std::string field = text_.substr(offset_, size);
    offset_ += size;
    return field;
}

std::optional<std::uint64_t> FieldReader::Unsigned() {
    const auto text = Text();
    // Digits alone: strtoull would take a sign, blanks and a wrap-around for a number too large.
    if (!text || text->empty() || text->size() > 20 ||
        text->find_first_not_of("0123456789") != std::string::npos) {
        failed_ = true;
        return std::nullopt;
    }
    errno = 0;
    const unsigned long long number = std::strtoull(text->c_str(), nullptr, 10);
    if (errno == ERANGE) {
        failed_ = true;
        return std::nullopt;
    }
    return number;
}

std::optional<std::int64_t> FieldReader::Signed() {
    const auto text = Text();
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
