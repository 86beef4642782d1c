#pragma once

#include <cstdint>
#include <vector>

#include "vorn/system/hardware.h"
#include "vorn/system/net_adapter.h"

namespace Vorn {

// The facts about the machine that the start's log names and that take the system time to
// gather: the installed memory (one file per memory block), the processor and the network
// adapters.
struct MachineFacts {
    uint64_t installedMemoryKb = 0;
    std::vector<Hardware::ProcessorInfo> processors;
    std::vector<NetAdapter> adapters;
};

MachineFacts GatherMachineFacts();

}  // namespace Vorn
