#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vorn {

// Bytes shared between their holders; sizes are 32-bit. None of the functions below changes its
// inputs: they return new buffers, or slices that point into the buffer they were given.
struct ByteBuffer {
    std::shared_ptr<std::uint8_t[]> data;  // empty for an empty buffer
    std::uint32_t size = 0;
};

// A run of bytes inside a buffer (or any other memory that outlives the slice).
struct ByteSlice {
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
};

ByteBuffer MakeByteBuffer(const std::uint8_t* data, std::uint32_t size);
ByteBuffer MakeByteBuffer(const std::vector<std::uint8_t>& bytes);
ByteSlice SliceOf(const ByteBuffer& buffer);
std::vector<std::uint8_t> ToVector(const ByteBuffer& buffer);

// The first offset start, start + step, start + 2 step, ... at which the whole pattern matches;
// -1 when the start is at or past the end, the pattern is empty or longer than the rest, the
// step is 0, or nothing matches.
std::int64_t FindBytes(const ByteBuffer& buffer, ByteSlice pattern, std::uint32_t start,
                       std::uint32_t step);
// The non-empty pieces between occurrences of the separator, each search stepping from the end
// of the previous occurrence.
std::vector<ByteSlice> SplitBytes(const ByteBuffer& buffer, ByteSlice separator,
                                  std::uint32_t step);
// The pieces with one separator between each two. InvalidArgumentException when the result
// would not fit a 32-bit size.
ByteBuffer JoinBytes(const std::vector<ByteSlice>& pieces, ByteSlice separator);
// A copy with every non-overlapping occurrence of the pattern replaced; InvalidArgumentException
// when the result would not fit a 32-bit size.
ByteBuffer ReplaceBytes(const ByteBuffer& buffer, ByteSlice pattern, ByteSlice replacement,
                        std::uint32_t step);
// Pairs of hexadecimal digits (either case), high half first; an odd count or any other
// character gives an empty buffer.
ByteBuffer HexToBytes(const std::string& text);

}  // namespace Vorn
