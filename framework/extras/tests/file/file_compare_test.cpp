/*
 * Tests the comparison of two streams and of two files by content. Equal means the same bytes and
 * the same length, and a stream that fails or a file that is missing is equal to nothing. A stream
 * buffer that throws partway stands in for a read error.
 */
#include "vorn/extras/file/file_compare.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>

#include "vorn/test_support/temp_folder.h"

namespace Vorn {
namespace {

TEST(FileCompare, StreamsCompareByteForByte) {
    const std::string block(1024, 'q');
    struct Case {
        std::string first;
        std::string second;
        bool equal;
    };
    // The length cases come in both orders, since the end may be met first on either side. In the
    // pairs built from block, the extra byte follows 1024 equal ones.
    const Case cases[] = {
        {"", "", true},
        {"abc", "abc", true},
        {block, block, true},
        {block + block + "z", block + block + "z", true},
        {"abc", "abd", false},
        {"abc", "abc!", false},
        {"abc!", "abc", false},
        {block, block + "x", false},
        {block + "x", block, false},
        {"", "x", false},
        {std::string("a\0b", 3), std::string("a\0c", 3), false},
    };
    for (const auto& c : cases) {
        std::istringstream first(c.first);
        std::istringstream second(c.second);
        EXPECT_EQ(StreamsEqual(first, second), c.equal)
            << c.first.size() << " and " << c.second.size() << " bytes";
    }
}

TEST(FileCompare, AFailedStreamIsNeverEqual) {
    std::istringstream first("same");
    std::istringstream second("same");
    // The texts are the same, so only the failed state can make the result false.
    second.setstate(std::ios::failbit);
    EXPECT_FALSE(StreamsEqual(first, second));
}

// Delivers a few bytes, then reports a read error instead of an end.
class BrokenBuffer : public std::streambuf {
protected:
    int_type underflow() override {
        if (delivered_) {
            // std::istream catches this and sets badbit, so the comparison sees a failed stream
            // and not an exception.
            throw std::runtime_error("read error");
        }
        delivered_ = true;
        // The read position stays at the first byte, because underflow returns a byte without
        // consuming it.
        setg(data_, data_, data_ + 3);
        return traits_type::to_int_type(data_[0]);
    }

private:
    char data_[3] = {'a', 'b', 'c'};
    bool delivered_ = false;
};

TEST(FileCompare, AReadErrorEndsTheComparison) {
    BrokenBuffer broken;
    std::istream first(&broken);
    // Holds just the bytes delivered before the error, so a comparison that took the error for an
    // end would find the two equal.
    std::istringstream second("abc");
    EXPECT_FALSE(StreamsEqual(first, second));
}

TEST(FileCompare, FilesCompareTheirContents) {
    Testing::TempFolder folder;
    folder.Write("empty1", "");
    folder.Write("empty2", "");
    // The length is given because the text contains a zero byte, at which a plain literal would be
    // cut off.
    folder.Write("data", std::string("\r\n\0\x1a", 4));
    folder.Write("copy", std::string("\r\n\0\x1a", 4));
    folder.Write("longer", std::string("\r\n\0\x1a!", 5));
    EXPECT_TRUE(FilesEqual(folder.Path("empty1"), folder.Path("empty2")));
    EXPECT_TRUE(FilesEqual(folder.Path("data"), folder.Path("copy")));
    EXPECT_FALSE(FilesEqual(folder.Path("data"), folder.Path("longer")));
    EXPECT_FALSE(FilesEqual(folder.Path("data"), folder.Path("missing")));
    // The same path on both sides is still false when there is no file to read.
    EXPECT_FALSE(FilesEqual(folder.Path("missing"), folder.Path("missing")));
}

}  // namespace
}  // namespace Vorn
