/*
 * Checks searching, splitting, joining and replacing on raw bytes, and the decoding of hex text.
 * Inputs are small byte lists: Buffer turns one into a ByteBuffer, while Slice only points into
 * the list it is given. Of and ToVector turn results back into vectors that can be compared by
 * value. Several cases pin what happens on an empty pattern, an empty input or a step of 0.
 */
#include "vorn/string/byte_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Vorn::ByteBuffer;
using Vorn::ByteSlice;

ByteBuffer Buffer(const Bytes& bytes) {
    return Vorn::MakeByteBuffer(bytes);
}

// The slice does not own its bytes, so the vector must outlive it. A temporary, as in Slice({3}),
// lasts until the end of the full expression, which is long enough for a call but not for a stored
// slice.
ByteSlice Slice(const Bytes& bytes) {
    return ByteSlice{bytes.data(), static_cast<std::uint32_t>(bytes.size())};
}

Bytes Of(ByteSlice slice) {
    return Bytes(slice.data, slice.data + slice.size);
}

TEST(FindBytesTest, SearchesAtTheGivenStepFromTheStart) {
    const ByteBuffer buffer = Buffer({0, 1, 2, 1, 2, 9, 1, 2});
    const Bytes pattern{1, 2};
    EXPECT_EQ(Vorn::FindBytes(buffer, Slice(pattern), 0, 1), 1);
    // The result counts from the start of the buffer, not from the offset where the search began.
    EXPECT_EQ(Vorn::FindBytes(buffer, Slice(pattern), 2, 1), 3);
    // Step 2 from 0 looks at even offsets only: the matches at 1 and 3 start at odd ones.
    EXPECT_EQ(Vorn::FindBytes(buffer, Slice(pattern), 0, 2), 6);
    EXPECT_EQ(Vorn::FindBytes(buffer, Slice(pattern), 7, 1), -1);  // longer than the rest
    EXPECT_EQ(Vorn::FindBytes(buffer, Slice(pattern), 8, 1), -1);  // at the end
    // An empty pattern and, in the next line, a step of 0 count as not found. A step of 0 would
    // otherwise never move the search forward.
    EXPECT_EQ(Vorn::FindBytes(buffer, Slice({}), 0, 1), -1);
    EXPECT_EQ(Vorn::FindBytes(buffer, Slice(pattern), 0, 0), -1);
    EXPECT_EQ(Vorn::FindBytes(buffer, Slice({3}), 0, 1), -1);
}

TEST(SplitBytesTest, SplitsUtf16TextsAtNulUnitsAndDropsEmptyPieces) {
    // "ab" NUL "c" NUL NUL as UTF-16LE.
    const ByteBuffer buffer = Buffer({'a', 0, 'b', 0, 0, 0, 'c', 0, 0, 0, 0, 0});
    const Bytes nul{0, 0};
    // Step 2 keeps the search on whole UTF-16 units. With step 1 the separator would already match
    // at offset 3, on the high byte of 'b', and cut that unit in half.
    const auto pieces = Vorn::SplitBytes(buffer, Slice(nul), 2);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(Of(pieces[0]), (Bytes{'a', 0, 'b', 0}));
    EXPECT_EQ(Of(pieces[1]), (Bytes{'c', 0}));
    // Comparing addresses shows that nothing was copied, so the buffer must outlive the pieces.
    EXPECT_EQ(pieces[0].data, buffer.data.get());  // slices point into the input
}

TEST(SplitBytesTest, KeepsTheRestAfterTheLastSeparator) {
    const ByteBuffer buffer = Buffer({1, ',', 2, 3});
    const Bytes comma{','};
    const auto pieces = Vorn::SplitBytes(buffer, Slice(comma), 1);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(Of(pieces[1]), (Bytes{2, 3}));
    EXPECT_TRUE(Vorn::SplitBytes(ByteBuffer{}, Slice(comma), 1).empty());
}

TEST(JoinBytesTest, PutsTheSeparatorOnlyBetweenPieces) {
    const Bytes a{1, 2}, b{}, c{3};
    // The empty middle piece keeps a separator on each side: 2 + 2 + 0 + 2 + 1 gives 7 bytes.
    const ByteBuffer joined = Vorn::JoinBytes({Slice(a), Slice(b), Slice(c)}, Slice({0, 0}));
    EXPECT_EQ(Vorn::ToVector(joined), (Bytes{1, 2, 0, 0, 0, 0, 3}));
    EXPECT_EQ(joined.size, 7u);
    EXPECT_EQ(Vorn::JoinBytes({}, Slice({0})).size, 0u);
}

TEST(ReplaceBytesTest, ReplacesNonOverlappingOccurrences) {
    const Bytes aa{'a', 'a'}, x{'x', 'y', 'z'};
    // After the match at 0 the search goes on at 2, where "ab" does not match. The third 'a'
    // therefore stays, and the pair at 4 is replaced.
    EXPECT_EQ(Vorn::ToVector(Vorn::ReplaceBytes(Buffer({'a', 'a', 'a', 'b', 'a', 'a'}), Slice(aa),
                                                Slice(x), 1)),
              (Bytes{'x', 'y', 'z', 'a', 'b', 'x', 'y', 'z'}));
    // An empty pattern or one longer than the input changes nothing, while an empty replacement
    // deletes the match.
    const ByteBuffer input = Buffer({1, 2, 3});
    EXPECT_EQ(Vorn::ToVector(Vorn::ReplaceBytes(input, Slice({}), Slice(x), 1)), (Bytes{1, 2, 3}));
    EXPECT_EQ(Vorn::ToVector(Vorn::ReplaceBytes(input, Slice({1, 2, 3, 4}), Slice(x), 1)),
              (Bytes{1, 2, 3}));
    EXPECT_EQ(Vorn::ToVector(Vorn::ReplaceBytes(input, Slice({2}), Slice({}), 1)), (Bytes{1, 3}));
}

TEST(HexToBytesTest, DecodesPairsAndRejectsAnythingElse) {
    EXPECT_EQ(Vorn::ToVector(Vorn::HexToBytes("0aFF")), (Bytes{0x0A, 0xFF}));
    EXPECT_EQ(Vorn::HexToBytes("0g").size, 0u);
    // An odd number of digits makes the whole text invalid. Errors return an empty buffer, which
    // looks the same as the result for empty text.
    EXPECT_EQ(Vorn::HexToBytes("abc").size, 0u);
    EXPECT_EQ(Vorn::HexToBytes(" 0a").size, 0u);
    EXPECT_EQ(Vorn::HexToBytes("").size, 0u);
}

}  // namespace
