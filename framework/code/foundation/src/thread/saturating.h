/*
 * Adds, subtracts and multiplies with the compiler's overflow checks, and on overflow picks the
 * limit from the operands' signs.
 */
#pragma once

#include <cstdint>
#include <limits>

namespace Vorn {
namespace Detail {

// 64-bit arithmetic on clock counts that stops at the ends of the range instead of wrapping.

inline std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        // A sum overflows only when both signs agree, so b alone shows the direction: max + 1
        // stays max.
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

inline std::int64_t SaturatingSubtract(std::int64_t a, std::int64_t b) {
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference)) {
        // Subtracting a negative b can only overflow upwards: 0 - min gives max.
        return b < 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    }
    return difference;
}

inline std::int64_t SaturatingMultiply(std::int64_t a, std::int64_t b) {
    std::int64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) {
        // Differing signs mean a negative product, hence the minimum.
        return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min()
                                  : std::numeric_limits<std::int64_t>::max();
    }
    return product;
}

}  // namespace Detail
}  // namespace Vorn
