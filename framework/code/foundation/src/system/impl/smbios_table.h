#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vorn/system/hardware.h"

namespace Vorn {
namespace Linux {

// Splits a raw SMBIOS structure table (as /sys/firmware/dmi/tables/DMI holds it, without any
// header) into the structures of one type. The table comes from firmware and is not trusted: a
// structure whose formatted area or string set does not fit in the table ends the walk and is not
// returned; a length below 4 ends it too, as does the End of Table structure (type 127).
std::vector<std::shared_ptr<Hardware::Firmware::SMBIOSData>> ParseSMBIOSTable(const uint8_t* table,
                                                                              std::size_t size,
                                                                              uint8_t type);

// The module that a Memory Device structure describes; empty for an empty slot (Size 0). Fields
// that lie beyond the structure's length are 0 or empty.
std::optional<Hardware::MemoryDevice> ReadMemoryDevice(const Hardware::Firmware::SMBIOSData& item);

}  // namespace Linux
}  // namespace Vorn
