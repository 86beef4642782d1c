/*
 * Turns 16-bit ids into full UUID text and lower-cases UUIDs for comparison.
 */
#include "vorn/ble/uuid.h"

#include <cctype>
#include <cstdio>

namespace Vorn::Ble {

std::string ShortUuid(std::uint16_t id) {
    char text[40];
    std::snprintf(text, sizeof text, "0000%04x-0000-1000-8000-00805f9b34fb", id);
    return text;
}

// Changes case only: 180F becomes 180f, not the full 128-bit form.
std::string NormalizeUuid(const std::string& uuid) {
    std::string lower = uuid;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

}  // namespace Vorn::Ble
