/*
 * Creates, searches, splits, joins and converts blocks of bytes. A ByteBuffer owns its memory,
 * while a ByteSlice only points into memory owned elsewhere. Sizes are 32-bit, so sums and
 * positions are computed in 64 bits and checked before being narrowed. Splitting and replacing
 * both advance through the buffer with FindBytes.
 */
#include "vorn/string/byte_buffer.h"

#include <cstring>
#include <limits>

#include "vorn/foundation/exception.h"

namespace Vorn {
namespace {

constexpr std::uint64_t kMaxSize = std::numeric_limits<std::uint32_t>::max();

// Throws instead of letting the cast cut off high bits, which would yield a buffer far too small
// for its content.
std::uint32_t CheckedSize(std::uint64_t size) {
    if (size > kMaxSize) {
        VORN_THROW(InvalidArgumentException, "a byte buffer holds at most 4 GiB - 1 bytes");
    }
    return static_cast<std::uint32_t>(size);
}

// A size of 0 leaves the data pointer null. Otherwise the bytes are uninitialized, and the caller
// has to fill them all.
ByteBuffer Allocate(std::uint32_t size) {
    ByteBuffer buffer;
    buffer.size = size;
    if (size > 0) {
        buffer.data.reset(new std::uint8_t[size]);
    }
    return buffer;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

ByteBuffer MakeByteBuffer(const std::uint8_t* data, std::uint32_t size) {
    ByteBuffer buffer = Allocate(size);
    // memcpy must not be given null pointers, even for zero bytes, and an empty source may have
    // one.
    if (size > 0) {
        std::memcpy(buffer.data.get(), data, size);
    }
    return buffer;
}

ByteBuffer MakeByteBuffer(const std::vector<std::uint8_t>& bytes) {
    return MakeByteBuffer(bytes.data(), CheckedSize(bytes.size()));
}

// The slice is valid only as long as the buffer keeps its memory.
ByteSlice SliceOf(const ByteBuffer& buffer) {
    return ByteSlice{buffer.data.get(), buffer.size};
}

std::vector<std::uint8_t> ToVector(const ByteBuffer& buffer) {
    if (buffer.size == 0) {
        return {};
    }
    return std::vector<std::uint8_t>(buffer.data.get(), buffer.data.get() + buffer.size);
}

// Tries start, start + step and so on, and returns the first match or -1. With 10 bytes, a 2-byte
// pattern, start 1 and step 4, only offsets 1 and 5 are tried, as 8 is the last that fits.
std::int64_t FindBytes(const ByteBuffer& buffer, ByteSlice pattern, std::uint32_t start,
                       std::uint32_t step) {
    // start is compared with the size first, so the unsigned subtraction after it cannot wrap.
    if (step == 0 || pattern.size == 0 || start >= buffer.size ||
        pattern.size > buffer.size - start) {
        return -1;
    }
    const std::uint64_t last = buffer.size - pattern.size;
    // In 32 bits, adding step near the upper size limit could wrap round and the loop might not
    // end.
    for (std::uint64_t offset = start; offset <= last; offset += step) {
        if (std::memcmp(buffer.data.get() + offset, pattern.data, pattern.size) == 0) {
            return static_cast<std::int64_t>(offset);
        }
    }
    return -1;
}

// Empty pieces are dropped: ",a,,b" split at "," gives "a" and "b". The pieces point into the
// buffer and must not outlive it. With an empty separator or a zero step nothing is found, and the
// whole buffer is one piece.
std::vector<ByteSlice> SplitBytes(const ByteBuffer& buffer, ByteSlice separator,
                                  std::uint32_t step) {
    std::vector<ByteSlice> pieces;
    const std::uint8_t* base = buffer.data.get();
    std::uint64_t position = 0;
    while (position < buffer.size) {
        const std::int64_t found =
            FindBytes(buffer, separator, static_cast<std::uint32_t>(position), step);
        const std::uint64_t end = found < 0 ? buffer.size : static_cast<std::uint64_t>(found);
        if (end > position) {
            pieces.push_back(
                ByteSlice{base + position, static_cast<std::uint32_t>(end - position)});
        }
        if (found < 0) {
            break;
        }
        // The next search starts right behind the separator, so step counts from there and not
        // from the start of the buffer.
        position = end + separator.size;
    }
    return pieces;
}

ByteBuffer JoinBytes(const std::vector<ByteSlice>& pieces, ByteSlice separator) {
    // Returning early also keeps pieces.size() - 1 below from wrapping.
    if (pieces.empty()) {
        return ByteBuffer{};
    }
    std::uint64_t total = static_cast<std::uint64_t>(separator.size) * (pieces.size() - 1);
    for (const ByteSlice& piece : pieces) {
        total += piece.size;
    }
    ByteBuffer joined = Allocate(CheckedSize(total));
    std::uint8_t* out = joined.data.get();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // Separators go between pieces, empty ones included: "ab", "" and "c" joined with "-" give
        // "ab--c".
        if (i > 0 && separator.size > 0) {
            std::memcpy(out, separator.data, separator.size);
            out += separator.size;
        }
        if (pieces[i].size > 0) {
            std::memcpy(out, pieces[i].data, pieces[i].size);
            out += pieces[i].size;
        }
    }
    return joined;
}

ByteBuffer ReplaceBytes(const ByteBuffer& buffer, ByteSlice pattern, ByteSlice replacement,
                        std::uint32_t step) {
    std::vector<std::uint8_t> result;
    const std::uint8_t* base = buffer.data.get();
    std::uint64_t position = 0;
    std::uint64_t searchFrom = 0;
    while (searchFrom < buffer.size) {
        const std::int64_t found =
            FindBytes(buffer, pattern, static_cast<std::uint32_t>(searchFrom), step);
        if (found < 0) {
            break;
        }
        result.insert(result.end(), base + position, base + found);
        result.insert(result.end(), replacement.data, replacement.data + replacement.size);
        // The search resumes behind the match in the source, so inserted text is never searched
        // again: replacing "a" with "aa" turns "aba" into "aabaa".
        position = static_cast<std::uint64_t>(found) + pattern.size;
        searchFrom = position;
    }
    // Copies what follows the last match, or the whole buffer if there was none.
    if (position < buffer.size) {
        result.insert(result.end(), base + position, base + buffer.size);
    }
    return MakeByteBuffer(result);
}

// "0aFF" gives the bytes 10 and 255. An odd length or any other character, such as the "x" of a
// "0x" prefix, gives an empty buffer instead of an exception.
ByteBuffer HexToBytes(const std::string& text) {
    if (text.size() % 2 != 0 || text.size() / 2 > kMaxSize) {
        return ByteBuffer{};
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigitValue(text[i]);
        const int low = HexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) {
            return ByteBuffer{};
        }
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return MakeByteBuffer(bytes);
}

}  // namespace Vorn
