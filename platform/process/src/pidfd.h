#pragma once

#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace Vorn {
namespace Processes {

// Through the system calls: glibc's own wrappers are declared without C linkage in its header.

// A descriptor that holds on to the process `pid`; -1 when there is none.
inline int OpenPidFd(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// Sends `signal` to the process the descriptor holds, never to another one that got its id since.
inline bool SendSignal(int pidfd, int signal) {
    return syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
}

// Ends the process the descriptor holds.
inline bool SendKill(int pidfd) {
    return SendSignal(pidfd, SIGKILL);
}

}  // namespace Processes
}  // namespace Vorn
