#include "machine_facts.h"

#include <system_error>

namespace Vorn {

MachineFacts GatherMachineFacts() {
    MachineFacts facts;
    facts.installedMemoryKb = Hardware::GetMemoryInfo(false).installedKb;
    facts.processors = Hardware::GetProcessors();
    facts.adapters = NetAdapter::GetAll();
    return facts;
}

std::future<MachineFacts> GatherMachineFactsEarly() {
    try {
        return std::async(std::launch::async, &GatherMachineFacts);
    } catch (const std::system_error&) {
        return {};
    }
}

MachineFacts TakeMachineFacts(std::future<MachineFacts>& early) {
    return early.valid() ? early.get() : GatherMachineFacts();
}

}  // namespace Vorn
