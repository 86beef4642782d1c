#pragma once

#include <cstdint>
#include <string>

namespace Vorn {

// A byte count split into base-1024 digits, for short texts such as "16GB" or "1.5KB".
struct ByteSize {
    std::uint32_t bytes = 0;      // bits 0-9 of the count
    std::uint32_t kiloBytes = 0;  // bits 10-19
    std::uint32_t megaBytes = 0;  // bits 20-29
    std::uint32_t gigaBytes = 0;  // bits 30-39
    std::uint32_t teraBytes = 0;  // bits 40-49
    std::uint32_t petaBytes = 0;  // bits 50-59
    std::uint32_t exaBytes = 0;   // bits 60-63
    std::uint64_t value = 0;      // the whole count

    static ByteSize FromBytes(std::uint64_t count);
    // count << 10 in 64-bit arithmetic; bits shifted out are lost.
    static ByteSize FromKiloBytes(std::uint64_t count);
    // The same for the larger units: count times 2^20, 2^30, 2^40, 2^50 or 2^60 bytes.
    static ByteSize FromMB(std::uint64_t count);
    static ByteSize FromGB(std::uint64_t count);
    static ByteSize FromTB(std::uint64_t count);
    static ByteSize FromPB(std::uint64_t count);
    static ByteSize FromEB(std::uint64_t count);

    // The count in its highest non-zero unit with up to six significant digits and the unit right
    // after it ("1.5KB", "16GB"); below 1024, the whole number and "BYTE" ("1023BYTE"). Lower-case
    // units ("kb", "byte") when uppercase is false.
    std::string ToString(bool uppercase = true) const;
};

}  // namespace Vorn
