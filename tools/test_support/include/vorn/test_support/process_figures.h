#pragma once

#include <sys/types.h>

#include <string>

namespace Vorn::Testing {

// Resident memory (VmRSS) of a process in megabytes; -1 when it cannot be read.
double ResidentMegabytes(pid_t pid);
// User plus system CPU time of a process so far, in clock ticks; -1 when it cannot be read.
long CpuTicks(pid_t pid);
// The time all threads of a process have run so far, in milliseconds, as the scheduler counts it
// (finer than clock ticks); -1 when it cannot be read.
double CpuMilliseconds(pid_t pid);
// How often the threads of a process have gone to sleep so far: over an idle stretch, how often
// something woke them. -1 when it cannot be read.
long Sleeps(pid_t pid);
// How often the threads of a process were switched off a CPU so far, whether they went to sleep
// or were preempted: of the threads named threadName only, when it is not empty. -1 when no such
// thread can be read.
long ContextSwitches(pid_t pid, const std::string& threadName = "");
// The machine's load averages over 1, 5 and 15 minutes, as /proc/loadavg tells them.
std::string LoadAverages();

}  // namespace Vorn::Testing
