/*
 * Breaks a byte count into 1024-based digits, one per unit, and formats it as text. The other
 * factory methods shift their count to bytes and go through FromBytes, which also keeps the total
 * in value. ToString uses the digits only to choose the unit and computes the number from value.
 */
#include "vorn/string/byte_size.h"

#include <locale>
#include <sstream>

namespace Vorn {

namespace {

// Ten bits make one digit, from 0 to 1023.
std::uint32_t Digit(std::uint64_t count, int shift) {
    return static_cast<std::uint32_t>((count >> shift) & 0x3FF);
}

struct Unit {
    std::uint32_t ByteSize::*digit;
    int shift;
    const char* upper;
    const char* lower;
};

// Highest unit first: the first with a non-zero digit names the text's unit.
constexpr Unit kUnits[] = {
    {&ByteSize::exaBytes, 60, "EB", "eb"},  {&ByteSize::petaBytes, 50, "PB", "pb"},
    {&ByteSize::teraBytes, 40, "TB", "tb"}, {&ByteSize::gigaBytes, 30, "GB", "gb"},
    {&ByteSize::megaBytes, 20, "MB", "mb"}, {&ByteSize::kiloBytes, 10, "KB", "kb"},
};

}  // namespace

// 1536 bytes become kiloBytes 1 and bytes 512, with the other digits 0.
ByteSize ByteSize::FromBytes(std::uint64_t count) {
    ByteSize size;
    size.value = count;
    size.bytes = Digit(count, 0);
    for (const Unit& unit : kUnits) {
        size.*unit.digit = Digit(count, unit.shift);
    }
    return size;
}

ByteSize ByteSize::FromKiloBytes(std::uint64_t count) {
    // Shifting by 10 multiplies by 1024. Bits beyond 64 are lost, so count must stay below 2^54;
    // each larger unit allows 10 bits less.
    return FromBytes(count << 10);
}

ByteSize ByteSize::FromMB(std::uint64_t count) {
    return FromBytes(count << 20);
}

ByteSize ByteSize::FromGB(std::uint64_t count) {
    return FromBytes(count << 30);
}

ByteSize ByteSize::FromTB(std::uint64_t count) {
    return FromBytes(count << 40);
}

ByteSize ByteSize::FromPB(std::uint64_t count) {
    return FromBytes(count << 50);
}

ByteSize ByteSize::FromEB(std::uint64_t count) {
    return FromBytes(count << 60);
}

std::string ByteSize::ToString(bool uppercase) const {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    for (const Unit& unit : kUnits) {
        if (this->*unit.digit != 0) {
            // 1536 gives "1.5KB". The stream's default precision limits the number to six
            // significant digits.
            const double divisor = static_cast<double>(std::uint64_t{1} << unit.shift);
            text << static_cast<double>(value) / divisor << (uppercase ? unit.upper : unit.lower);
            return text.str();
        }
    }
    // Reached only below 1024, zero included.
    text << value << (uppercase ? "BYTE" : "byte");
    return text.str();
}

}  // namespace Vorn
