/*
 * Checks Base64 coding in both directions, with the standard and the URL alphabet. Encode and
 * Decode handle a whole message in one call, and most of the tables run through them. The later
 * tests use the coder objects directly, feeding a message in pieces or from a stream, and check
 * that the result does not depend on where the input was cut. GetString also completes the
 * message, while Data and Size show what has been written so far.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "vorn/foundation/exception.h"
#include "vorn/string/base64_decrypt.h"
#include "vorn/string/base64_encrypt.h"

namespace {

using Vorn::Base64Decrypt;
using Vorn::Base64Encrypt;

// The length is passed explicitly, so bytes after an embedded NUL are encoded too. A line length
// of 0 means no line breaks.
std::string Encode(const std::string& bytes, bool url = false, int lineLength = 0) {
    return Base64Encrypt(bytes.data(), static_cast<int>(bytes.size()), url, lineLength).GetString();
}

std::string Decode(const std::string& text, bool url = false) {
    return Base64Decrypt(text, url).GetString();
}

struct CodingCase {
    std::string bytes;
    bool url;
    std::string text;
};

TEST(Base64Test, EncodesAndDecodesBothAlphabets) {
    const CodingCase cases[] = {
        {"", false, ""},
        {"f", false, "Zg=="},
        {"fo", false, "Zm8="},
        {"foo", false, "Zm9v"},
        {"foobar", false, "Zm9vYmFy"},
        {"\xfb\xff", false, "+/8="},
        {"\xfb\xff", true, "-_8"},
        {std::string("\0\x01\xfe", 3), true, "AAH-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Encode(c.bytes, c.url), c.text);
        EXPECT_EQ(Decode(c.text, c.url), c.bytes);
    }
}

TEST(Base64Test, LineLengthBreaksOnlyTheStandardAlphabet) {
    // Sixteen characters hold 12 bytes, so 48 of the 50 bytes fill four lines and the last two
    // become "YWE=". That short line also ends with a line break.
    const std::string bytes(50, 'a');
    const std::string line = "YWFhYWFhYWFhYWFh";
    EXPECT_EQ(Encode(bytes, false, 16),
              line + "\n" + line + "\n" + line + "\n" + line + "\nYWE=\n");
    const std::string oneLine = line + line + line + line + "YWE=";
    EXPECT_EQ(Encode(bytes, false, 0), oneLine);
    EXPECT_EQ(Encode(bytes, true, 16), oneLine.substr(0, oneLine.size() - 1));  // no padding
    // Broken lines decode to the same bytes.
    EXPECT_EQ(Decode(Encode(bytes, false, 16)), bytes);
}

TEST(Base64Test, DecodingSkipsForeignCharactersAndIgnoresPadding) {
    // These texts are decoded only. Several of them stand for the same bytes, so encoding could
    // not give them back.
    const CodingCase cases[] = {
        {"A", false, "QQ"},           // padding left out
        {"A", false, "QQ="},          // padding short
        {"A", false, "!!QQ==##"},     // characters outside the alphabet
        {"ABC", false, "QU JD\r\n"},  // blanks and line ends
        {"ABCABC", false, "QUJD====QUJD"},
        {"", false, "Q==="},  // a lone character holds no whole byte
        {"", false, "-_8"},   // the URL alphabet is foreign to the standard one
        {"", true, "+/8="},   // and the other way round
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Decode(c.text, c.url), c.bytes);
    }
}

TEST(Base64Test, PiecesStreamsAndResetBuildOneMessage) {
    std::string bytes;
    // Since 7 is odd, the products run through all 256 byte values before they repeat.
    for (int i = 0; i < 3000; ++i) {
        bytes.push_back(static_cast<char>(i * 7));
    }
    const std::string whole = Encode(bytes);

    // The cuts fall after 1 and 1001 bytes, neither a multiple of 3, so the encoder has to carry
    // an unfinished group from one piece to the next.
    Base64Encrypt pieces("", 0);
    pieces.Put(bytes.substr(0, 1));
    pieces.Put(bytes.data() + 1, 1000);
    std::istringstream rest(bytes.substr(1001));  // longer than one block of the stream reader
    pieces.Put(rest);
    EXPECT_EQ(pieces.GetString(), whole);

    // GetString has ended the first message. Reset drops its output, so that "f" encodes as if the
    // object were new.
    pieces.Reset();
    EXPECT_EQ(pieces.Size(), 0);
    pieces.Put("f");
    EXPECT_EQ(pieces.GetString(), "Zg==");

    // 1001 is 250 groups of four characters plus one, so the cut splits a group and the decoder
    // must keep its first character until the stream supplies the rest.
    Base64Decrypt decoder(whole.substr(0, 1001));
    std::istringstream text(whole.substr(1001));
    decoder.Put(text);
    EXPECT_EQ(decoder.GetString(), bytes);
}

TEST(Base64Test, OutputGrowsWhenTheMessageEnds) {
    Base64Encrypt encoder("fo", 2);
    // Two bytes do not fill a group of three, so part of the text is still held back. Finish
    // writes it with the padding.
    const int before = encoder.Size();
    encoder.Finish();
    EXPECT_LT(before, encoder.Size());
    EXPECT_EQ(std::string(encoder.Data(), encoder.Size()), "Zm8=");
}

TEST(Base64Test, StreamThatIsNotGoodFeedsNothing) {
    std::istringstream ended("Zm9v");
    std::string drained;
    ended >> drained;  // now at end of file
    Base64Decrypt decoder("Zg==");
    decoder.Put(ended);
    EXPECT_EQ(decoder.GetString(), "f");
}

TEST(Base64Test, NegativeLengthsAreRefused) {
    EXPECT_THROW(Base64Encrypt("abc", -1), Vorn::InvalidArgumentException);
    // A null pointer is refused only together with a length. With length 0 it is an empty message.
    EXPECT_THROW(Base64Encrypt(nullptr, 3), Vorn::InvalidArgumentException);
    EXPECT_EQ(Base64Encrypt(nullptr, 0).GetString(), "");

    // A refused piece leaves the message as it was.
    Base64Decrypt decoder("Zm9v");
    // The length has to be checked before any state changes, otherwise "foo" would not survive the
    // two refused calls.
    EXPECT_THROW(decoder.Put("Zm9v", -5), Vorn::InvalidArgumentException);
    EXPECT_THROW(decoder.Update("Zm9v", -5), Vorn::InvalidArgumentException);
    EXPECT_EQ(decoder.GetString(), "foo");
}

}  // namespace
