#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace Vorn {

// A count of bits per second split into decimal "digits" of 0 to 999 per unit (bps, Kbps, Mbps,
// ... Ebps), for short texts such as "1.5Mbps".
class BitRate {
public:
    enum Unit { kBps, kKbps, kMbps, kGbps, kTbps, kPbps, kEbps, kUnitCount };

    explicit BitRate(std::uint64_t bitsPerSecond);

    std::uint64_t GetBitsPerSecond() const { return bitsPerSecond_; }
    // The count divided by the unit's size (1000 to the power of the unit), modulo 1000.
    std::uint32_t GetDigit(Unit unit) const { return digits_.at(unit); }

    // The count in its highest unit with a non-zero digit, with up to six significant digits and
    // the unit right after it ("1.5Mbps", or "1.5mbps" when upperCase is false); below 1000 the
    // whole number and "bps" ("999bps", "0bps").
    std::string ToString(bool upperCase = true) const;

private:
    std::uint64_t bitsPerSecond_;
    std::array<std::uint32_t, kUnitCount> digits_{};
};

}  // namespace Vorn
