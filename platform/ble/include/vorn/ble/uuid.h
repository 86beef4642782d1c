#pragma once

#include <cstdint>
#include <string>

namespace Vorn::Ble {

// The 128-bit text form of a 16-bit Bluetooth SIG identifier, for example 0x180F ->
// "0000180f-0000-1000-8000-00805f9b34fb".
std::string ShortUuid(std::uint16_t id);

// Lower-case text form, so that identifiers compare equal however they were written.
std::string NormalizeUuid(const std::string& uuid);

}  // namespace Vorn::Ble
