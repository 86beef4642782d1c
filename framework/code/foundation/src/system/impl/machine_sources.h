#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vorn/system/hardware.h"

namespace Vorn {
namespace Linux {

// Where the hardware facts come from; tests point these at fixture files and folders.
struct MachineSources {
    std::string memInfoFile = "/proc/meminfo";
    std::string memoryBlockFolder = "/sys/devices/system/memory";
    std::string dmiTableFile = "/sys/firmware/dmi/tables/DMI";
    std::string cpuInfoFile = "/proc/cpuinfo";
    std::string cpuFolder = "/sys/devices/system/cpu";
};

struct MemInfo {
    uint64_t totalKb = 0;
    uint64_t swapTotalKb = 0;
};

// MemTotal and SwapTotal of /proc/meminfo; a missing line leaves its figure 0.
MemInfo ParseMemInfo(const std::string& text);

// The memory the kernel found installed: online memory blocks times the block size, in KiB;
// nothing when the folder or its block size cannot be read.
std::optional<uint64_t> ReadInstalledMemoryKb(const std::string& memoryBlockFolder);

// The first processor's name in /proc/cpuinfo ("model name", or what other architectures call it);
// empty when there is none.
std::string ParseProcessorName(const std::string& cpuInfoText);

// Processor cores of the online processors: distinct sets of hardware threads that share a core.
// 0 when the topology cannot be read.
uint32_t CountPhysicalCores(const std::string& cpuFolder);

// The structures of one type in an SMBIOS table file; empty when it cannot be read.
std::vector<std::shared_ptr<Hardware::Firmware::SMBIOSData>> ReadSMBIOSFile(const std::string& path,
                                                                            uint8_t type);

// The memory figures read from the given sources, as Vorn::Hardware::GetMemoryInfo gives them.
Hardware::MemoryInfo ReadMemoryInfo(bool withDevices, const MachineSources& sources);

}  // namespace Linux
}  // namespace Vorn
