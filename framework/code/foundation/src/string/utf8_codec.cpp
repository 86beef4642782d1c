/*
 * Converts between code points and their UTF-8 or UTF-16 forms, one code point per call. Decoding
 * UTF-8 first classifies the lead byte, which fixes how many bytes follow and the range of the
 * second, then gathers six bits from each following byte. The readers advance a position owned by
 * the caller, so repeated calls walk a text; the writers append to the caller's string and do not
 * check the code point.
 */
#include "string/utf8_codec.h"

namespace Vorn::Utf8 {

namespace {

struct LeadByte {
    int continuationCount;
    char32_t initialBits;
    // Allowed range of the first continuation byte; narrower than 80..BF where the lead byte alone
    // would allow overlong forms, surrogates or code points above U+10FFFF.
    unsigned char secondMin;
    unsigned char secondMax;
};

// Classifies a lead byte; false for bytes that can never start a sequence (continuation bytes,
// C0 and C1 which only start overlong forms, F5..FF which only start code points above U+10FFFF).
bool ClassifyLead(unsigned char byte, LeadByte& lead) {
    if (byte < 0x80) {
        lead = {0, byte, 0, 0};
    } else if (byte >= 0xC2 && byte <= 0xDF) {
        lead = {1, static_cast<char32_t>(byte & 0x1F), 0x80, 0xBF};
    } else if (byte == 0xE0) {
        lead = {2, 0x0, 0xA0, 0xBF};
    } else if (byte == 0xED) {
        // ED A0 80 would decode to the surrogate U+D800; stopping at 9F makes U+D7FF the last
        // value under this lead.
        lead = {2, 0xD, 0x80, 0x9F};
    } else if (byte >= 0xE1 && byte <= 0xEF) {
        lead = {2, static_cast<char32_t>(byte & 0x0F), 0x80, 0xBF};
    } else if (byte == 0xF0) {
        lead = {3, 0x0, 0x90, 0xBF};
    } else if (byte >= 0xF1 && byte <= 0xF3) {
        lead = {3, static_cast<char32_t>(byte & 0x07), 0x80, 0xBF};
    } else if (byte == 0xF4) {
        // F4 8F BF BF is U+10FFFF, so a second byte of 90 or more would exceed the Unicode range.
        lead = {3, 0x4, 0x80, 0x8F};
    } else {
        return false;
    }
    return true;
}

}  // namespace

bool DecodeNext(const std::string& text, std::size_t& position, char32_t& codePoint) {
    if (position >= text.size()) {
        return false;
    }
    LeadByte lead{};
    if (!ClassifyLead(static_cast<unsigned char>(text[position]), lead)) {
        return false;
    }
    // Cannot wrap below zero, since position was checked to be inside the text.
    const std::size_t bytesAfterLead = text.size() - position - 1;
    if (bytesAfterLead < static_cast<std::size_t>(lead.continuationCount)) {
        return false;  // cut off at the end of the text
    }
    char32_t value = lead.initialBits;
    for (int i = 1; i <= lead.continuationCount; ++i) {
        const auto byte = static_cast<unsigned char>(text[position + i]);
        const unsigned char min = i == 1 ? lead.secondMin : 0x80;
        const unsigned char max = i == 1 ? lead.secondMax : 0xBF;
        if (byte < min || byte > max) {
            return false;
        }
        // For E2 82 AC the value grows from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (byte & 0x3F);
    }
    // Both outputs are written only here, after every byte has passed, so a failure leaves them
    // unchanged.
    position += 1 + lead.continuationCount;
    codePoint = value;
    return true;
}

void Append(std::string& text, char32_t codePoint) {
    if (codePoint < 0x80) {
        text += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        text += static_cast<char>(0xC0 | (codePoint >> 6));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        text += static_cast<char>(0xE0 | (codePoint >> 12));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (codePoint >> 18));
        text += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

void AppendUtf16(std::u16string& units, char32_t codePoint) {
    if (codePoint < 0x10000) {
        units += static_cast<char16_t>(codePoint);
        return;
    }
    // The offset fits in 20 bits, ten for each surrogate: U+1F600 gives 0xF600, hence D83D and
    // DE00.
    const char32_t offset = codePoint - 0x10000;
    units += static_cast<char16_t>(0xD800 + (offset >> 10));
    units += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
}

char32_t NextUtf16(const char16_t* units, std::size_t count, std::size_t& position) {
    const char32_t unit = units[position++];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    // position already points past the high surrogate, so it must be compared with count before
    // the next unit is read.
    if (high && position < count && units[position] >= 0xDC00 && units[position] <= 0xDFFF) {
        return 0x10000 + ((unit - 0xD800) << 10) + (units[position++] - 0xDC00);
    }
    // Only one unit has been consumed here, so whatever follows a lone surrogate is read by the
    // next call.
    return unit;
}

}  // namespace Vorn::Utf8
