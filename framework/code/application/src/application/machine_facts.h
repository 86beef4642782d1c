#pragma once

#include <cstdint>
#include <future>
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

// Starts gathering on a thread of its own, so that the gathering overlaps the work before the
// facts are logged; the future is empty when no thread could be started.
std::future<MachineFacts> GatherMachineFactsEarly();

// The facts gathered early, or gathered now when that did not start.
MachineFacts TakeMachineFacts(std::future<MachineFacts>& early);

}  // namespace Vorn
