#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vorn {
namespace Hardware {

// One memory module as the firmware describes it (SMBIOS Memory Device, type 17).
struct MemoryDevice {
    std::string serialNumber;
    std::string partNumber;
    uint64_t sizeKb = 0;  // 0 when the firmware does not know the size
    uint32_t speed = 0;   // MT/s
    uint32_t dataWidth = 0;
};

struct MemoryInfo {
    uint64_t pageFileKb = 0;   // swap space
    uint64_t physicalKb = 0;   // memory the kernel manages
    uint64_t installedKb = 0;  // memory installed in the machine
    std::vector<MemoryDevice> devices;
};

struct ProcessorInfo {
    std::string name;
    uint32_t physicalCores = 0;
    uint32_t logicalProcessors = 0;
};

// Memory figures of the machine; the modules only when withDevices is true, or when they are needed
// to tell the installed memory.
MemoryInfo GetMemoryInfo(bool withDevices);
// Always one record: the first processor's name and the counts of the whole machine.
std::vector<ProcessorInfo> GetProcessors();

namespace Firmware {

// One SMBIOS structure.
struct SMBIOSData {
    // The first four bytes as they stand: type, length, handle (two bytes).
    uint32_t header = 0;
    // The formatted area after the header (length - 4 bytes).
    std::vector<uint8_t> data;
    // The structure's strings in table order; string number n is element n - 1.
    std::shared_ptr<std::vector<std::string>> strings;

    uint8_t Type() const { return static_cast<uint8_t>(header & 0xFF); }
    uint8_t Length() const { return static_cast<uint8_t>((header >> 8) & 0xFF); }
};

// Every structure of the type, in table order, whose length is above 4. Empty when the firmware
// tables cannot be read (they are readable by root only).
std::vector<std::shared_ptr<SMBIOSData>> ReadSMBIOS(uint8_t type);

}  // namespace Firmware
}  // namespace Hardware
}  // namespace Vorn
