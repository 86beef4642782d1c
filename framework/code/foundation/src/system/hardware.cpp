/*
 * Answers queries about memory, processors and firmware by handing the default system paths to the
 * parsers in Linux. Nothing is kept here between calls.
 */
#include "vorn/system/hardware.h"

#include "system/impl/machine_sources.h"
#include "system/impl/system_file.h"
#include "vorn/system/environment.h"

namespace Vorn {
namespace Hardware {

MemoryInfo GetMemoryInfo(bool withDevices) {
    return Linux::ReadMemoryInfo(withDevices, Linux::MachineSources{});
}

// Gives exactly one entry on any machine; a cpuinfo file that cannot be read leaves the name empty
// but still yields the entry.
std::vector<ProcessorInfo> GetProcessors() {
    const Linux::MachineSources sources;
    ProcessorInfo processor;
    processor.name =
        Linux::ParseProcessorName(Linux::ReadSystemFile(sources.cpuInfoFile).value_or(""));
    processor.physicalCores = Environment::GetPhysicalCoreCount();
    processor.logicalProcessors = Environment::GetProcessorCount();
    return {processor};
}

namespace Firmware {

std::vector<std::shared_ptr<SMBIOSData>> ReadSMBIOS(uint8_t type) {
    return Linux::ReadSMBIOSFile(Linux::MachineSources{}.dmiTableFile, type);
}

}  // namespace Firmware
}  // namespace Hardware
}  // namespace Vorn
