/*
 * Splits a bit count into groups of three decimal digits and uses them to pick the unit for the
 * text form.
 */
#include "vorn/extras/string/bit_rate.h"

#include <locale>
#include <sstream>

namespace Vorn {

namespace {

struct UnitText {
    const char* upper;
    const char* lower;
};

constexpr UnitText kUnitTexts[BitRate::kUnitCount] = {
    {"bps", "bps"},   {"Kbps", "kbps"}, {"Mbps", "mbps"}, {"Gbps", "gbps"},
    {"Tbps", "tbps"}, {"Pbps", "pbps"}, {"Ebps", "ebps"},
};

}  // namespace

BitRate::BitRate(std::uint64_t bitsPerSecond) : bitsPerSecond_(bitsPerSecond) {
    // 1500000 gives 0, 500 and 1, the lowest unit first.
    std::uint64_t rest = bitsPerSecond;
    for (auto& digit : digits_) {
        digit = static_cast<std::uint32_t>(rest % 1000);
        rest /= 1000;
    }
}

std::string BitRate::ToString(bool upperCase) const {
    std::ostringstream text;
    // Keeps the decimal point a "." whatever the global locale is.
    text.imbue(std::locale::classic());
    std::uint64_t unitSize = 1000000000000000000ULL;  // the size of an Ebps
    for (int unit = kEbps; unit > kBps; --unit, unitSize /= 1000) {
        if (digits_[unit] != 0) {
            const UnitText& name = kUnitTexts[unit];
            // The stream's default precision rounds to six digits, so 999999999 prints as
            // "1000Mbps", not as 1Gbps.
            text << static_cast<double>(bitsPerSecond_) / static_cast<double>(unitSize)
                 << (upperCase ? name.upper : name.lower);
            return text.str();
        }
    }
    text << bitsPerSecond_ << kUnitTexts[kBps].upper;
    return text.str();
}

}  // namespace Vorn
