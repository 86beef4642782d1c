/*
 * Collects memory, processors and adapters one after another, so the caller waits for all three.
 */
#include "machine_facts.h"

namespace Vorn {

MachineFacts GatherMachineFacts() {
    MachineFacts facts;
    facts.installedMemoryKb = Hardware::GetMemoryInfo(false).installedKb;
    facts.processors = Hardware::GetProcessors();
    facts.adapters = NetAdapter::GetAll();
    return facts;
}

}  // namespace Vorn
