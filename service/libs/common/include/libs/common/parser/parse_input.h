#pragma once

#include <cstddef>
#include <cstdint>

namespace libs {
namespace common {
namespace parser {

// Bounds-checked view of a parser's input: the length byte, a 0x00 byte, then the data. Every
// read goes through it, so a short input is rejected instead of read past its end.
class ParseInput {
public:
    ParseInput(const std::uint8_t* input, std::size_t length)
        : input_(input), length_(input == nullptr ? 0 : length) {}

    // Whether the input reaches its length byte.
    bool HasLengthByte() const { return length_ >= 1; }
    // The length byte (only after HasLengthByte).
    std::uint8_t LengthByte() const { return input_[0]; }
    // How many data bytes the input really holds.
    std::size_t DataAvailable() const { return length_ > kDataOffset ? length_ - kDataOffset : 0; }
    // Whether data bytes 0 .. count-1 are present.
    bool HasData(std::size_t count) const { return DataAvailable() >= count; }
    // Whether the length byte is present and does not claim more data than the input holds.
    bool LengthFits() const { return HasLengthByte() && LengthByte() <= DataAvailable(); }
    // Data byte k (only after HasData(k + 1)).
    std::uint8_t Data(std::size_t k) const { return input_[kDataOffset + k]; }
    const std::uint8_t* DataPointer(std::size_t k) const { return input_ + kDataOffset + k; }

    static constexpr std::size_t kDataOffset = 2;

private:
    const std::uint8_t* input_;
    std::size_t length_;
};

}  // namespace parser
}  // namespace common
}  // namespace libs
