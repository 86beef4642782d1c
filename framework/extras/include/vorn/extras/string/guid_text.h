#pragma once

#include <cstdint>
#include <string>

namespace Vorn {

// An identifier in the platform's record layout: a 32-bit field, two 16-bit fields and eight
// bytes, the fields in the machine's byte order.
struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {};
};

// The braced upper-case text form, 38 characters: "{01234567-89AB-CDEF-0123-456789ABCDEF}".
std::string GuidToString(const GUID& id);

}  // namespace Vorn
