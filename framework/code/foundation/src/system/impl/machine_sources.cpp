/*
 * Reads memory, processor and firmware figures from kernel text files, sysfs folders and the
 * SMBIOS table at the paths the caller gives. ReadMemoryInfo ties the memory parts together:
 * totals from meminfo, installed size from the memory blocks, and SMBIOS modules when the blocks
 * give nothing or the caller wants devices. A source that cannot be read leaves a zero, an empty
 * result or no value, so callers get partial figures and not an error.
 */
#include "system/impl/machine_sources.h"

#include <cctype>
#include <set>
#include <sstream>

#include "system/impl/smbios_table.h"
#include "system/impl/system_file.h"

namespace Vorn {
namespace Linux {
namespace {

constexpr uint8_t kMemoryDeviceType = 17;
// An SMBIOS table larger than this is not believed.
constexpr std::size_t kMaxDmiTableSize = 16 << 20;

// The folder also holds names such as "cpufreq" and "cpuidle"; only "cpu" followed by digits
// alone, as in "cpu12", is a processor.
bool IsCpuFolderName(const std::string& name) {
    if (name.size() <= 3 || name.compare(0, 3, "cpu") != 0) {
        return false;
    }
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) {
            return false;
        }
    }
    return true;
}

// stoull stops at the first character that is not a digit, so "16384 kB" gives 16384. Text without
// a leading number, or with one too large, throws and becomes no value.
std::optional<uint64_t> ParseUnsigned(const std::string& text, int base) {
    try {
        std::size_t used = 0;
        unsigned long long value = std::stoull(TrimBlanks(text), &used, base);
        return static_cast<uint64_t>(value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

MemInfo ParseMemInfo(const std::string& text) {
    MemInfo info;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        auto colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::string key = line.substr(0, colon);
        uint64_t* target = key == "MemTotal"    ? &info.totalKb
                           : key == "SwapTotal" ? &info.swapTotalKb
                                                : nullptr;
        if (target) {
            *target = ParseUnsigned(line.substr(colon + 1), 10).value_or(0);
        }
    }
    return info;
}

std::optional<uint64_t> ReadInstalledMemoryKb(const std::string& memoryBlockFolder) {
    auto blockSizeText = ReadFirstLine(memoryBlockFolder + "/block_size_bytes");
    if (!blockSizeText) {
        return std::nullopt;
    }
    // The kernel writes this number in hexadecimal without a prefix: "8000000" is 134217728 bytes,
    // or 128 MiB.
    auto blockSize = ParseUnsigned(*blockSizeText, 16);
    if (!blockSize || *blockSize == 0) {
        return std::nullopt;
    }
    uint64_t online = 0;
    for (const auto& name : ListFolder(memoryBlockFolder)) {
        if (name.compare(0, 6, "memory") == 0 &&
            ReadFirstLine(memoryBlockFolder + "/" + name + "/state").value_or("") == "online") {
            ++online;
        }
    }
    // 64 online blocks of 134217728 bytes give 64 * 131072 = 8388608 KiB. No online block gives 0,
    // which ReadMemoryInfo treats like a missing value.
    return online * (*blockSize / 1024);
}

std::string ParseProcessorName(const std::string& cpuInfoText) {
    // x86 writes "model name"; other architectures use one of the later keys.
    static const char* const kNameKeys[] = {"model name", "Processor", "cpu model", "cpu"};
    // The keys form the outer loop, so their order decides and not the line order: a "model name"
    // anywhere beats an earlier "cpu" line.
    for (const char* wanted : kNameKeys) {
        std::istringstream lines(cpuInfoText);
        std::string line;
        while (std::getline(lines, line)) {
            auto colon = line.find(':');
            if (colon != std::string::npos && TrimBlanks(line.substr(0, colon)) == wanted) {
                std::string name = TrimBlanks(line.substr(colon + 1));
                if (!name.empty()) {
                    return name;
                }
            }
        }
    }
    return std::string();
}

uint32_t CountPhysicalCores(const std::string& cpuFolder) {
    // Hardware threads of one core report the same list, and the set keeps it once: cpu0 and cpu4
    // both reporting "0,4" count as one core.
    std::set<std::string> cores;
    for (const auto& name : ListFolder(cpuFolder)) {
        if (!IsCpuFolderName(name)) {
            continue;
        }
        // Offline processors have no topology folder and so are not counted.
        const std::string topology = cpuFolder + "/" + name + "/topology/";
        auto siblings = ReadFirstLine(topology + "core_cpus_list");
        if (!siblings) {
            // thread_siblings_list is the older kernel name for the same list.
            siblings = ReadFirstLine(topology + "thread_siblings_list");
        }
        if (siblings && !TrimBlanks(*siblings).empty()) {
            cores.insert(TrimBlanks(*siblings));
        }
    }
    return static_cast<uint32_t>(cores.size());
}

std::vector<std::shared_ptr<Hardware::Firmware::SMBIOSData>> ReadSMBIOSFile(const std::string& path,
                                                                            uint8_t type) {
    auto table = ReadSystemFile(path, kMaxDmiTableSize);
    if (!table) {
        return {};
    }
    return ParseSMBIOSTable(reinterpret_cast<const uint8_t*>(table->data()), table->size(), type);
}

Hardware::MemoryInfo ReadMemoryInfo(bool withDevices, const MachineSources& sources) {
    Hardware::MemoryInfo info;
    if (auto text = ReadSystemFile(sources.memInfoFile)) {
        MemInfo figures = ParseMemInfo(*text);
        info.physicalKb = figures.totalKb;
        info.pageFileKb = figures.swapTotalKb;
    }
    info.installedKb = ReadInstalledMemoryKb(sources.memoryBlockFolder).value_or(0);
    // Fixed before the loop, because installedKb grows inside it; testing the figure there would
    // end the sum after the first module.
    const bool sumModules = info.installedKb == 0;
    if (!sumModules && !withDevices) {
        return info;
    }
    for (const auto& item : ReadSMBIOSFile(sources.dmiTableFile, kMemoryDeviceType)) {
        auto device = ReadMemoryDevice(*item);
        if (!device) {
            continue;
        }
        if (sumModules) {
            info.installedKb += device->sizeKb;
        }
        // The move comes last, since the size must be read from device before its contents are
        // handed over.
        info.devices.push_back(std::move(*device));
    }
    return info;
}

}  // namespace Linux
}  // namespace Vorn
