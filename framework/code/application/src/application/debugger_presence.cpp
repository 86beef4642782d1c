/*
 * Scans the kernel's status text for this process and takes a nonzero TracerPid as an attached
 * tracer; without that field the answer is no.
 */
#include "debugger_presence.h"

#include <fstream>
#include <string>

namespace Vorn {

bool IsDebuggerAttached() {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string field = "TracerPid:";
    while (std::getline(status, line)) {
        if (line.compare(0, field.size(), field) == 0) {
            return std::stol(line.substr(field.size())) != 0;
        }
    }
    return false;
}

}  // namespace Vorn
